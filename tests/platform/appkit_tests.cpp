// Views, windows and view controllers.
#include "platform/appkit.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace Pelmora::platform::tests {
namespace {

// A view that counts its destruction, to see who keeps it alive.
class CountedView : public NSView
{
public:
    // The constructor is private, so views are made here and start out owned by a StrongRef. adopt
    // takes over the reference a new object is born with; retaining instead would leave one too
    // many and the counter would never move.
    static StrongRef<CountedView> make (int& destroyed, CGRect frame = {})
    {
        return StrongRef<CountedView>::adopt (new CountedView (destroyed, frame));
    }
    ~CountedView () override { ++destroyed; }

private:
    CountedView (int& counter, CGRect frame) : NSView (frame), destroyed (counter) {}
    // Refers to the test's own counter, so that int must be declared before the views and outlive
    // them.
    int& destroyed;
};

TEST (NSView, BoundsAreTheFrameSizeAtTheOrigin)
{
    struct Case
    {
        CGRect frame;
        CGRect bounds;
    };
    // Bounds drop the origin and keep the size. The last row adds a negative origin, fractions and
    // a very large height, so rounding or clamping would show.
    const Case cases[] = {
        {CGRectMake (0, 0, 0, 0), CGRectMake (0, 0, 0, 0)},
        {CGRectMake (10, 20, 300, 200), CGRectMake (0, 0, 300, 200)},
        {CGRectMake (-5.5, 7.25, 0.5, 1e6), CGRectMake (0, 0, 0.5, 1e6)},
    };
    for (const Case& c : cases)
    {
        // The first frame differs from the cases, so a setFrame that did nothing would be noticed.
        auto view = NSView::initWithFrame (CGRectMake (1, 2, 3, 4));
        view->setFrame (c.frame);
        EXPECT_EQ (view->frame (), c.frame);
        EXPECT_EQ (view->bounds (), c.bounds);
    }
}

TEST (NSView, AddSubviewRetainsAndRemoveFromSuperviewReleases)
{
    int destroyed = 0;
    auto parent = NSView::initWithFrame ({});
    // A plain pointer, which keeps nothing alive. After the inner block the superview's reference
    // is the last one.
    NSView* child = nullptr;
    {
        auto made = CountedView::make (destroyed);
        child = made.get ();
        parent->addSubview (child);
        // One reference from made and one from the superview.
        EXPECT_EQ (child->retainCount (), 2);
    }
    EXPECT_EQ (destroyed, 0) << "the superview does not keep its subview";
    EXPECT_EQ (child->superview (), parent.get ());
    ASSERT_EQ (parent->subviews ().size (), 1u);
    EXPECT_EQ (parent->subviews ()[0].get (), child);

    // Drops the last reference and destroys the view, so child dangles from here on. The checks
    // below therefore use the counter and the parent only.
    child->removeFromSuperview ();
    EXPECT_EQ (destroyed, 1) << "the superview's reference was not released";
    EXPECT_TRUE (parent->subviews ().empty ());
}

TEST (NSView, RemoveFromSuperviewWithoutASuperviewDoesNothing)
{
    auto view = NSView::initWithFrame ({});
    view->removeFromSuperview ();
    // The repeated call would expose a release without a matching retain: the count below has to
    // stay at 1.
    view->removeFromSuperview ();
    EXPECT_EQ (view->superview (), nullptr);
    EXPECT_EQ (view->retainCount (), 1);
}

TEST (NSView, AddingMovesAViewFromItsEarlierSuperviewAndToTheFront)
{
    auto first = NSView::initWithFrame ({});
    auto second = NSView::initWithFrame ({});
    auto a = NSView::initWithFrame ({});
    auto b = NSView::initWithFrame ({});

    first->addSubview (a.get ());
    first->addSubview (b.get ());
    // The view is not removed from its first superview beforehand; addSubview has to do that
    // itself.
    second->addSubview (a.get ());
    EXPECT_EQ (a->superview (), second.get ());
    ASSERT_EQ (first->subviews ().size (), 1u);
    EXPECT_EQ (first->subviews ()[0], b);
    // The local and the new superview hold one each. A count of 3 would mean the earlier superview
    // kept its reference, 1 that the new one took none.
    EXPECT_EQ (a->retainCount (), 2) << "moving must not leak or lose a reference";

    // Moves b over, which empties first and leaves second holding a, b. Adding a again then gives
    // b, a: the last entry is the front one.
    second->addSubview (b.get ());
    second->addSubview (a.get ()); // already there: goes to the front
    const auto order = second->subviews ();
    ASSERT_EQ (order.size (), 2u);
    EXPECT_EQ (order[0], b);
    EXPECT_EQ (order[1], a);
    EXPECT_TRUE (first->subviews ().empty ());
}

TEST (NSView, RefusesToPutAViewInsideItself)
{
    auto outer = NSView::initWithFrame ({});
    auto inner = NSView::initWithFrame ({});
    outer->addSubview (inner.get ());
    // Two ways to close a loop: the view's own superview, and the view itself. Either would make
    // the walk up the superviews endless and let views retain each other.
    const NSView* refused[] = {outer.get (), inner.get ()};
    for (const NSView* candidate : refused)
        inner->addSubview (const_cast<NSView*> (candidate));
    // A null subview is ignored as well.
    outer->addSubview (nullptr);
    EXPECT_TRUE (inner->subviews ().empty ());
    EXPECT_EQ (outer->superview (), nullptr);
    EXPECT_EQ (inner->superview (), outer.get ());
}

TEST (NSView, DestroyingASuperviewDetachesItsSubviews)
{
    int destroyed = 0;
    auto child = CountedView::make (destroyed);
    auto grandchild = NSView::initWithFrame ({});
    // Builds a chain of three, to show that losing the top view cuts one link and leaves the one
    // below intact.
    child->addSubview (grandchild.get ());
    {
        auto parent = NSView::initWithFrame ({});
        parent->addSubview (child.get ());
    }
    // The parent died with the inner block and must have cleared this link; a stale pointer would
    // send the removeFromSuperview below into a destroyed view.
    EXPECT_EQ (child->superview (), nullptr);
    EXPECT_EQ (child->retainCount (), 1);
    child->removeFromSuperview ();
    EXPECT_EQ (destroyed, 0);
    EXPECT_EQ (grandchild->superview (), child.get ());

    // Drops the last reference to the middle view. The grandchild lives on through its own local
    // and must lose its superview in turn.
    child.reset ();
    EXPECT_EQ (destroyed, 1);
    EXPECT_EQ (grandchild->superview (), nullptr);
}

TEST (NSView, WindowIsFoundThroughTheSuperviews)
{
    auto window = NSWindow::initWithFrame (CGRectMake (100, 100, 800, 600));
    auto parent = NSView::initWithFrame ({});
    auto child = NSView::initWithFrame ({});
    parent->addSubview (child.get ());
    // The two views are linked, but no window stands at the top of the chain yet.
    EXPECT_EQ (child->window (), nullptr);

    // The child itself is not touched here. It finds the window two steps further up, so the
    // answer has to follow the superviews at the time of asking.
    window->contentView ()->addSubview (parent.get ());
    EXPECT_EQ (window->contentView ()->window (), window.get ());
    EXPECT_EQ (parent->window (), window.get ());
    EXPECT_EQ (child->window (), window.get ());

    parent->removeFromSuperview ();
    EXPECT_EQ (child->window (), nullptr);

    window->contentView ()->addSubview (parent.get ());
    // Keeps the content view, and the subviews it retains, alive beyond the window. Without this
    // reference the views could not be asked once the window is gone.
    StrongRef<NSView> content = StrongRef<NSView>::retain (window->contentView ());
    window.reset ();
    EXPECT_EQ (child->window (), nullptr) << "a window that is gone is not found";
    EXPECT_EQ (content->window (), nullptr);
}

TEST (NSWindow, ContentLayoutRectIsTheFrameLessTheTitleBarInWindowCoordinates)
{
    struct Case
    {
        CGRect frame;
        CGFloat titleBar;
        CGRect content;
    };
    // The title bar comes off the height, 600 - 28 = 572, and the window's own origin drops out.
    // In the last row 10 - 28 would be negative, so the height stops at 0.
    const Case cases[] = {
        {CGRectMake (0, 0, 800, 600), 28, CGRectMake (0, 0, 800, 572)},
        {CGRectMake (250, 140, 1024, 768), 22, CGRectMake (0, 0, 1024, 746)},
        {CGRectMake (0, 0, 400, 300), 0, CGRectMake (0, 0, 400, 300)},
        {CGRectMake (0, 0, 300, 10), 28, CGRectMake (0, 0, 300, 0)},
    };
    for (const Case& c : cases)
    {
        auto window = NSWindow::initWithFrame (c.frame, c.titleBar);
        EXPECT_EQ (window->frame (), c.frame);
        EXPECT_EQ (window->contentLayoutRect (), c.content);
        EXPECT_EQ (window->contentView ()->frame (), c.content);
    }

    // Made without a title bar height, so the default applies: 480 - 452 shows it to be 28.
    // Resizing the window must resize the content view with it.
    auto window = NSWindow::initWithFrame (CGRectMake (0, 0, 800, 600));
    window->setFrame (CGRectMake (5, 5, 640, 480));
    EXPECT_EQ (window->contentLayoutRect (), CGRectMake (0, 0, 640, 452));
    EXPECT_EQ (window->contentView ()->frame (), CGRectMake (0, 0, 640, 452));
}

TEST (NSWindow, ContentViewStaysInItsWindow)
{
    auto window = NSWindow::initWithFrame (CGRectMake (0, 0, 800, 600));
    auto other = NSView::initWithFrame ({});
    // Asks for an ordinary move between superviews, which has to be refused: the window relies on
    // keeping its content view.
    other->addSubview (window->contentView ());
    EXPECT_TRUE (other->subviews ().empty ());
    EXPECT_EQ (window->contentView ()->window (), window.get ());
}

// A view measured from its upper left corner.
class FlippedView : public NSView
{
public:
    static StrongRef<FlippedView> make (CGRect frame)
    {
        return StrongRef<FlippedView>::adopt (new FlippedView (frame));
    }
    // Makes y grow downwards from the top edge in this view's own coordinates.
    bool isFlipped () const override { return true; }

private:
    explicit FlippedView (CGRect frame) : NSView (frame) {}
};

// A point of the outermost view, in an inner view's coordinates, through
// every combination of flipped and unflipped views; and back.
TEST (NSView, ConvertsPointsThroughFlippedAndUnflippedSuperviews)
{
    struct Case
    {
        const char* label;
        bool outerFlipped;
        bool innerFlipped;
        // The point lies 35 - 30 = 5 inside the inner view, counted from the side the outer view
        // measures from. If both views measure from the same side that is the answer; if they
        // differ, it is counted from the other edge, 20 - 5 = 15. The x value is 30 - 10 = 20 in
        // either case.
        CGFloat expectedY; // of the outer point (30, 35)
    };
    // Outer 200 x 100; inner 50 x 20 at (10, 30), which a flipped outer
    // view measures from its top.
    const Case cases[] = {
        {"both from below", false, false, 5},
        {"inner from above", false, true, 15},
        {"outer from above", true, false, 15},
        {"both from above", true, true, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.label);
        const CGRect outerFrame = CGRectMake (0, 0, 200, 100);
        const CGRect innerFrame = CGRectMake (10, 30, 50, 20);
        // Both branches of the conditional need one type, so the flipped view is converted to a
        // StrongRef<NSView> explicitly.
        StrongRef<NSView> outer = c.outerFlipped ? StrongRef<NSView> (FlippedView::make (outerFrame))
                                                 : NSView::initWithFrame (outerFrame);
        StrongRef<NSView> inner = c.innerFlipped ? StrongRef<NSView> (FlippedView::make (innerFrame))
                                                 : NSView::initWithFrame (innerFrame);
        outer->addSubview (inner.get ());
        // A null source view means the outermost coordinates, which without a window are those of
        // outer.
        const CGPoint local = inner->convertPointFromView ({30, 35}, nullptr);
        EXPECT_EQ (local.x, 20);
        EXPECT_EQ (local.y, c.expectedY);
        // The way back must undo the flips exactly, so the starting point has to return for all
        // four combinations.
        const CGPoint back = outer->convertPointFromView (local, inner.get ());
        EXPECT_EQ (back.x, 30);
        EXPECT_EQ (back.y, 35);
    }
}

// Without a display, views stay geometry: nothing stands for a native
// window, and drawing requests are only kept as a flag.
TEST (NSView, WithoutADisplayNoViewIsBackedByAWindow)
{
    ::setenv ("DISPLAY", ":65000", 1); // no such server
    // With no server to reach, the request yields no view at all instead of one without a window
    // behind it.
    EXPECT_FALSE (NSView::initWithNativeWindow (0x200001));
    auto parent = NSView::initWithFrame (CGRectMake (0, 0, 100, 100));
    auto child = NSView::initWithFrame (CGRectMake (0, 0, 10, 10));
    parent->addSubview (child.get ());
    EXPECT_FALSE (child->hasNativeWindow ());
    child->setNeedsDisplay (true);
    EXPECT_TRUE (child->needsDisplay ());
    EXPECT_FALSE (child->isFlipped ());
}

TEST (NSViewController, KeepsItsViewAndPreferredSize)
{
    auto view = NSView::initWithFrame (CGRectMake (0, 0, 10, 10));
    auto controller = NSViewController::initWithView (view, {640.5, 480.25});
    EXPECT_EQ (controller->view (), view.get ());
    // The local and the controller hold one reference each.
    EXPECT_EQ (view->retainCount (), 2);
    EXPECT_EQ (controller->preferredContentSize ().width, 640.5);
    EXPECT_EQ (controller->preferredContentSize ().height, 480.25);
    controller->setPreferredContentSize ({1, 2});
    EXPECT_EQ (controller->preferredContentSize ().width, 1);

    // A controller without a view is allowed and answers null.
    auto empty = NSViewController::initWithView (nullptr, {});
    EXPECT_EQ (empty->view (), nullptr);
}

} // namespace
} // namespace Pelmora::platform::tests
