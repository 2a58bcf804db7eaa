// Creating the editor for the processor's createView.
#pragma once

#include "pluginterfaces/gui/iplugview.h"

namespace Pelmora {

class HostedUnit;

// Returns a new editor for the name "editor" (exactly, byte for byte), with
// its one reference passing to the caller; null for any other name or a
// null one. The editor is created whether or not the unit is loaded. The
// owner (the processor that holds hostedUnit), when given, is kept alive by
// the editor, so a host that releases the instance before its editor still
// leaves the editor a unit to talk to.
Steinberg::IPlugView* createEditorView (HostedUnit* hostedUnit, Steinberg::FIDString name,
                                        Steinberg::FUnknown* owner = nullptr);

} // namespace Pelmora
