/*
 * Chooses the frame of the unit's view by comparing the parent's size with its window's; a null
 * view is left alone.
 */
#include "editor/unitviewplacement.h"

#include "platform/appkit.h"

#include <cstdint>

namespace Pelmora {

using platform::CGFloat;
using platform::CGRect;

namespace {

// Widths and heights in 64 bits, so that no rectangle a host sends can
// overflow the subtraction.
CGFloat extent (Steinberg::int32 low, Steinberg::int32 high)
{
    // From -2147483648 to 2147483647 this gives 4294967295, which a signed 32-bit difference
    // cannot hold.
    return static_cast<CGFloat> (static_cast<int64_t> (high) - static_cast<int64_t> (low));
}

} // namespace

void placeUnitView (platform::NSView* unitView, const Steinberg::ViewRect& rect, platform::NSView* parent)
{
    if (!unitView)
        return;

    platform::NSWindow* window = parent ? parent->window () : nullptr;
    const CGRect contentLayoutRect = window ? window->contentLayoutRect () : CGRect {};
    const CGRect parentBounds = parent ? parent->bounds () : CGRect {};
    const CGRect windowFrame = window ? window->frame () : CGRect {};

    // Without a parent both sizes are zero and compare equal, so the zero contentLayoutRect is
    // applied; a parent with a size but no window differs from the zero windowFrame and takes the
    // rect's size.
    const bool parentFillsWindow = parentBounds.size.width == windowFrame.size.width &&
                                   parentBounds.size.height == windowFrame.size.height;
    if (parentFillsWindow)
        unitView->setFrame (contentLayoutRect);
    else
        unitView->setFrame (platform::CGRectMake (0, 0, extent (rect.left, rect.right),
                                                  extent (rect.top, rect.bottom)));
}

} // namespace Pelmora
