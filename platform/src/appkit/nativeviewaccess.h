// What the display connection needs of the views beyond their public calls.
#pragma once

#include "platform/appkit.h"

typedef struct _cairo cairo_t;

namespace Pelmora::platform {

struct NativeViewAccess
{
    // Draws the view into its window now (nothing when no window backs it).
    static void display (NSView& view);
    // A point given in the view's window (window-system pixels from its
    // upper left corner), in the coordinates of the view's outermost view.
    static CGPoint windowPoint (const NSView& view, int x, int y);
    // Runs the view's drawRect with a graphics context over cairo, set up
    // in the view's coordinates, as the thread's current context.
    static void drawInto (NSView& view, cairo_t* cr);

    // The views' windows, made and removed as views enter and leave a
    // tree that a native window backs.
    struct Windows;
};

} // namespace Pelmora::platform
