// Views own their subviews (one reference each) and point back to their
// superview without owning it; a window owns its content view, which points
// back to the window. Whichever side goes first clears the other's pointer,
// so no back pointer ever outlives what it points to. Views are used on the
// main thread only, so none of this is locked.
//
// A view in a tree whose outermost view stands for a native window gets a
// window of the display as soon as it enters that tree, and loses it when
// it leaves; its subviews follow it.
#include "platform/appkit.h"

#include "nativeviewaccess.h"
#include "x11display.h"

#include "platform/dispatch.h"

#include <algorithm>
#include <cmath>

namespace Pelmora::platform {

struct NSView::Impl
{
    CGRect frame;
    NSView* superview {nullptr};
    std::vector<StrongRef<NSView>> subviews;
    NSWindow* window {nullptr};     // set on a window's content view only
    x11::WindowID nativeWindow {0}; // the window that backs the view, if any
    bool foreignWindow {false};     // nativeWindow belongs to someone else
    bool needsDisplay {false};
};

struct NSWindow::Impl
{
    CGRect frame;
    CGFloat titleBarHeight;
    StrongRef<NSView> contentView;
};

namespace {

// Views backed by a window that asked to be drawn again, and whether a
// drawing of them is already posted to the main queue.
std::vector<NSView*> viewsToDisplay;
bool displayPosted {false};

int pixels (CGFloat points)
{
    return int (std::lround (points));
}

} // namespace

// The window-system rectangle of a view inside its superview's window: X
// measures from the upper left, so an unflipped superview's height matters.
static x11::WindowRect nativeRectOf (const NSView& view, const NSView& superview)
{
    const CGRect frame = view.frame ();
    const CGFloat top = superview.isFlipped () ? frame.origin.y
                                               : superview.frame ().size.height - frame.origin.y - frame.size.height;
    // A window is at least one pixel in each direction.
    return {pixels (frame.origin.x), pixels (top), std::max (pixels (frame.size.width), 1),
            std::max (pixels (frame.size.height), 1)};
}

struct NativeViewAccess::Windows
{
    // Gives the view (then its subviews) a window inside its superview's.
    static void realize (NSView& view)
    {
        x11::Display* display = x11::Display::sharedIfOpen ();
        NSView* superview = view.impl->superview;
        if (!display || view.impl->nativeWindow || !superview || !superview->impl->nativeWindow)
            return;
        view.impl->nativeWindow = display->createWindow (superview->impl->nativeWindow,
                                                         nativeRectOf (view, *superview), &view,
                                                         superview->impl->foreignWindow);
        for (const StrongRef<NSView>& subview : view.impl->subviews)
            realize (*subview);
        view.setNeedsDisplay (true);
    }

    // Takes the windows of the view's subviews, then its own.
    static void unrealize (NSView& view)
    {
        if (!view.impl->nativeWindow || view.impl->foreignWindow)
            return;
        for (const StrongRef<NSView>& subview : view.impl->subviews)
            unrealize (*subview);
        viewsToDisplay.erase (std::remove (viewsToDisplay.begin (), viewsToDisplay.end (), &view),
                              viewsToDisplay.end ());
        if (x11::Display* display = x11::Display::sharedIfOpen ())
            display->destroyWindow (view.impl->nativeWindow);
        view.impl->nativeWindow = 0;
    }

    static void placeSubviewWindows (NSView& view)
    {
        x11::Display* display = x11::Display::sharedIfOpen ();
        if (!display)
            return;
        for (const StrongRef<NSView>& subview : view.impl->subviews)
            if (subview->impl->nativeWindow)
                display->placeWindow (subview->impl->nativeWindow, nativeRectOf (*subview, view));
    }

    static void displayWaitingViews ()
    {
        displayPosted = false;
        const std::vector<NSView*> waiting = std::move (viewsToDisplay);
        viewsToDisplay.clear ();
        for (NSView* view : waiting)
            NativeViewAccess::display (*view);
    }
};

// A point in the view's own coordinates, in its outermost view's.
static CGPoint outerPointOf (const NSView& view, CGPoint point)
{
    for (const NSView* inner = &view; const NSView* outer = inner->superview (); inner = outer)
    {
        const CGRect frame = inner->frame ();
        const CGFloat fromBelow = inner->isFlipped () ? frame.size.height - point.y : point.y;
        point = {frame.origin.x + point.x,
                 outer->isFlipped () ? frame.origin.y + frame.size.height - fromBelow : frame.origin.y + fromBelow};
    }
    return point;
}

void NativeViewAccess::display (NSView& view)
{
    x11::Display* display = x11::Display::sharedIfOpen ();
    if (!display || !view.impl->nativeWindow || view.impl->foreignWindow)
        return;
    view.impl->needsDisplay = false;
    viewsToDisplay.erase (std::remove (viewsToDisplay.begin (), viewsToDisplay.end (), &view), viewsToDisplay.end ());
    const StrongRef<NSView> kept = StrongRef<NSView>::retain (&view);
    const CGRect bounds = view.bounds ();
    display->paint (view.impl->nativeWindow, std::max (pixels (bounds.size.width), 1),
                    std::max (pixels (bounds.size.height), 1), [&view] (cairo_t* cr) { drawInto (view, cr); });
}

CGPoint NativeViewAccess::windowPoint (const NSView& view, int x, int y)
{
    const CGFloat height = view.frame ().size.height;
    return outerPointOf (view, {CGFloat (x), view.isFlipped () ? CGFloat (y) : height - CGFloat (y)});
}

//------------------------------------------------------------------------
NSView::NSView (CGRect frame) : impl (new Impl)
{
    impl->frame = frame;
}

NSView::~NSView ()
{
    for (const StrongRef<NSView>& subview : impl->subviews)
    {
        NativeViewAccess::Windows::unrealize (*subview);
        subview->impl->superview = nullptr;
    }
    viewsToDisplay.erase (std::remove (viewsToDisplay.begin (), viewsToDisplay.end (), this), viewsToDisplay.end ());
    delete impl; // releases the subviews
}

StrongRef<NSView> NSView::initWithFrame (CGRect frame)
{
    return StrongRef<NSView>::adopt (new NSView (frame));
}

StrongRef<NSView> NSView::initWithNativeWindow (uintptr_t nativeWindow)
{
    x11::Display* display = x11::Display::shared ();
    int width = 0;
    int height = 0;
    const auto window = x11::WindowID (nativeWindow);
    if (!display || window == 0 || window != nativeWindow || !display->windowSize (window, width, height))
        return nullptr;
    auto view = StrongRef<NSView>::adopt (new NSView (CGRectMake (0, 0, width, height)));
    view->impl->nativeWindow = window;
    view->impl->foreignWindow = true;
    return view;
}

CGRect NSView::frame () const
{
    return impl->frame;
}

CGRect NSView::bounds () const
{
    return CGRectMake (0, 0, impl->frame.size.width, impl->frame.size.height);
}

void NSView::setFrame (CGRect frame)
{
    const CGRect earlier = impl->frame;
    impl->frame = frame;
    if (!impl->nativeWindow || impl->foreignWindow)
        return;
    if (x11::Display* display = x11::Display::sharedIfOpen (); display && impl->superview)
        display->placeWindow (impl->nativeWindow, nativeRectOf (*this, *impl->superview));
    if (!isFlipped () && earlier.size.height != frame.size.height)
        NativeViewAccess::Windows::placeSubviewWindows (*this); // measured from the bottom, they move along
    setNeedsDisplay (true);
}

NSView* NSView::superview () const
{
    return impl->superview;
}

std::vector<StrongRef<NSView>> NSView::subviews () const
{
    return impl->subviews;
}

void NSView::addSubview (NSView* view)
{
    if (!view || view->impl->window)
        return; // a window's content view stays where it is
    for (const NSView* ancestor = this; ancestor; ancestor = ancestor->impl->superview)
        if (ancestor == view)
            return; // a view cannot go inside itself
    StrongRef<NSView> kept = StrongRef<NSView>::retain (view);
    view->removeFromSuperview (); // also when it is already ours: it goes to the front
    view->impl->superview = this;
    impl->subviews.push_back (std::move (kept));
    NativeViewAccess::Windows::realize (*view);
}

void NSView::removeFromSuperview ()
{
    NSView* parent = impl->superview;
    if (!parent)
        return;
    NativeViewAccess::Windows::unrealize (*this);
    impl->superview = nullptr;
    auto& siblings = parent->impl->subviews;
    auto found = std::find_if (siblings.begin (), siblings.end (),
                               [this] (const StrongRef<NSView>& sibling) { return sibling.get () == this; });
    if (found == siblings.end ())
        return;
    // The parent's reference may be the last one: this view may be gone
    // once `released` is, so nothing follows it.
    StrongRef<NSView> released = std::move (*found);
    siblings.erase (found);
}

NSWindow* NSView::window () const
{
    const NSView* top = this;
    while (top->impl->superview)
        top = top->impl->superview;
    return top->impl->window;
}

bool NSView::isFlipped () const
{
    return impl->foreignWindow;
}

void NSView::drawRect (CGRect /*dirtyRect*/) {}

void NSView::setNeedsDisplay (bool needsDisplay)
{
    impl->needsDisplay = needsDisplay;
    if (!needsDisplay || !impl->nativeWindow || impl->foreignWindow)
        return;
    if (std::find (viewsToDisplay.begin (), viewsToDisplay.end (), this) == viewsToDisplay.end ())
        viewsToDisplay.push_back (this);
    if (displayPosted)
        return;
    displayPosted = true;
    dispatch_async (dispatch_get_main_queue (), [] { NativeViewAccess::Windows::displayWaitingViews (); });
}

bool NSView::needsDisplay () const
{
    return impl->needsDisplay;
}

void NSView::mouseDown (const NSEvent& /*event*/) {}
void NSView::mouseDragged (const NSEvent& /*event*/) {}
void NSView::mouseUp (const NSEvent& /*event*/) {}

CGPoint NSView::convertPointFromView (CGPoint point, const NSView* view) const
{
    // Into the outermost view's coordinates first, then down to this one.
    const CGPoint outer = view ? outerPointOf (*view, point) : point;
    std::vector<const NSView*> chain;
    for (const NSView* v = this; v->impl->superview; v = v->impl->superview)
        chain.push_back (v);
    CGPoint local = outer;
    for (auto inner = chain.rbegin (); inner != chain.rend (); ++inner)
    {
        const NSView* superview = (*inner)->impl->superview;
        const CGRect frame = (*inner)->frame ();
        const CGFloat x = local.x - frame.origin.x;
        const CGFloat fromBelow = superview->isFlipped () ? frame.origin.y + frame.size.height - local.y
                                                          : local.y - frame.origin.y;
        local = {x, (*inner)->isFlipped () ? frame.size.height - fromBelow : fromBelow};
    }
    return local;
}

bool NSView::hasNativeWindow () const
{
    return impl->nativeWindow != 0;
}

//------------------------------------------------------------------------
NSWindow::NSWindow (CGRect frame, CGFloat titleBarHeight) : impl (new Impl)
{
    impl->frame = frame;
    impl->titleBarHeight = std::max<CGFloat> (titleBarHeight, 0);
    impl->contentView = NSView::initWithFrame (contentLayoutRect ());
    impl->contentView->impl->window = this;
}

NSWindow::~NSWindow ()
{
    impl->contentView->impl->window = nullptr;
    delete impl;
}

StrongRef<NSWindow> NSWindow::initWithFrame (CGRect frame, CGFloat titleBarHeight)
{
    return StrongRef<NSWindow>::adopt (new NSWindow (frame, titleBarHeight));
}

CGRect NSWindow::frame () const
{
    return impl->frame;
}

CGRect NSWindow::contentLayoutRect () const
{
    // In the window's own coordinates, origin at the lower left: the title
    // bar takes the top of the frame.
    const CGFloat height = std::max<CGFloat> (impl->frame.size.height - impl->titleBarHeight, 0);
    return CGRectMake (0, 0, impl->frame.size.width, height);
}

NSView* NSWindow::contentView () const
{
    return impl->contentView.get ();
}

void NSWindow::setFrame (CGRect frame)
{
    impl->frame = frame;
    impl->contentView->setFrame (contentLayoutRect ());
}

//------------------------------------------------------------------------
StrongRef<NSViewController> NSViewController::initWithView (StrongRef<NSView> view, CGSize preferredContentSize)
{
    return StrongRef<NSViewController>::adopt (new NSViewController (std::move (view), preferredContentSize));
}

} // namespace Pelmora::platform
