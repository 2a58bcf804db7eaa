// Views own their subviews (one reference each) and point back to their
// superview without owning it; a window owns its content view, which points
// back to the window. Whichever side goes first clears the other's pointer,
// so no back pointer ever outlives what it points to. Views are used on the
// main thread only, so none of this is locked.
#include "platform/appkit.h"

#include <algorithm>

namespace platform {

struct NSView::Impl
{
    CGRect frame;
    NSView* superview {nullptr};
    std::vector<StrongRef<NSView>> subviews;
    NSWindow* window {nullptr}; // set on a window's content view only
};

struct NSWindow::Impl
{
    CGRect frame;
    CGFloat titleBarHeight;
    StrongRef<NSView> contentView;
};

//------------------------------------------------------------------------
NSView::NSView (CGRect frame) : impl (new Impl)
{
    impl->frame = frame;
}

NSView::~NSView ()
{
    for (const StrongRef<NSView>& subview : impl->subviews)
        subview->impl->superview = nullptr;
    delete impl; // releases the subviews
}

StrongRef<NSView> NSView::initWithFrame (CGRect frame)
{
    return StrongRef<NSView>::adopt (new NSView (frame));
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
    impl->frame = frame;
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
}

void NSView::removeFromSuperview ()
{
    NSView* parent = impl->superview;
    if (!parent)
        return;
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

} // namespace platform
