// Sizing the hosted unit's view inside the host's parent view.
#pragma once

#include "pluginterfaces/gui/iplugview.h"

namespace Pelmora::platform {
class NSView;
}

namespace Pelmora {

// Gives the unit's view its frame; runs on the main thread. A parent as large
// as its whole window is a window's content view, so the unit's view takes
// the window's content layout rectangle (the area below the title bar);
// inside any other parent it takes origin (0, 0) and the size of the rect.
// A null parent has neither window nor bounds, which leaves a zero frame.
void placeUnitView (platform::NSView* unitView, const Steinberg::ViewRect& rect, platform::NSView* parent);

} // namespace Pelmora
