// Where the unit's view goes in its parent: the window's content layout
// rectangle inside a parent as large as the window, the editor's size
// anywhere else; and how onSize moves it.
#include "editorfixture.h"

#include <functional>

namespace Pelmora::EditorTests {
namespace {

using namespace Steinberg;
using namespace platform;

using EditorPlacementTest = EditorOnHostThreadTest;

struct ParentCase
{
    const char* what;
    // Makes the parent in (or out of) the fixture's window.
    std::function<StrongRef<NSView> (NSWindow&)> makeParent;
    bool takesContentLayoutRect;
};

// Parents and where the unit's view goes inside each.
std::vector<ParentCase> parentCases ()
{
    return {
        {"the window's content view (shorter than the window by its title bar)",
         [] (NSWindow& window) { return StrongRef<NSView>::retain (window.contentView ()); }, false},
        {"a view as large as the whole window",
         [] (NSWindow& window) {
             auto parent =
                 NSView::initWithFrame (CGRectMake (0, 0, window.frame ().size.width, window.frame ().size.height));
             window.contentView ()->addSubview (parent.get ());
             return parent;
         },
         true},
        {"a view as wide as the window but shorter",
         [] (NSWindow& window) {
             auto parent = NSView::initWithFrame (CGRectMake (0, 0, window.frame ().size.width, 500));
             window.contentView ()->addSubview (parent.get ());
             return parent;
         },
         false},
        {"a view outside any window", [] (NSWindow&) { return NSView::initWithFrame (CGRectMake (0, 0, 1000, 800)); },
         false},
        // Zero bounds equal the zero frame of a missing window; its zero
        // content layout rectangle is a zero frame.
        {"an empty view outside any window", [] (NSWindow&) { return NSView::initWithFrame (CGRect {}); }, true},
    };
}

CGRect expectedFrame (const ParentCase& c, NSView* parent, CGRect editorFrame)
{
    if (!c.takesContentLayoutRect)
        return editorFrame;
    NSWindow* window = parent->window ();
    return window ? window->contentLayoutRect () : CGRect {};
}

TEST_P (EditorPlacementTest, TheUnitViewFillsTheContentLayoutRectOfAWindowFillingParentElseTakesTheEditorSize)
{
    loadFakeUnit ();
    for (const auto& c : parentCases ())
    {
        SCOPED_TRACE (c.what);
        auto parent = c.makeParent (*window);
        auto editor = makeEditor ();
        NSView* unitView = attachAndSettle (*editor, parent.get ());
        ASSERT_NE (unitView, nullptr);
        EXPECT_TRUE (onlySubviewIs (parent.get (), unitView));
        EXPECT_TRUE (frameIs (unitView, expectedFrame (c, parent.get (), editorRectAsFrame (800, 700))));

        ViewRect newSize (30, 40, 630, 520);
        EXPECT_EQ (resize (*editor, &newSize), kResultOk);
        EXPECT_TRUE (frameIs (unitView, expectedFrame (c, parent.get (), editorRectAsFrame (600, 480))));

        EXPECT_EQ (remove (*editor), kResultOk);
        parent->removeFromSuperview ();
    }
}

TEST_P (EditorPlacementTest, OnSizeAfterAttachedResizesTheUnitViewAndStoresTheRect)
{
    loadFakeUnit ();
    auto editor = makeEditor ();
    NSView* unitView = attachAndSettle (*editor, contentView ());
    ASSERT_NE (unitView, nullptr);

    ViewRect newSize (0, 0, 640, 480);
    EXPECT_EQ (resize (*editor, &newSize), kResultOk);
    EXPECT_TRUE (frameIs (unitView, editorRectAsFrame (640, 480)));
    ViewRect size;
    editor->getSize (&size);
    EXPECT_EQ (size.getWidth (), 640);
    EXPECT_EQ (size.getHeight (), 480);

    // The rect's origin is the editor's place in the host's window; the
    // unit's view always starts at its parent's origin.
    ViewRect moved (10, 20, 610, 420);
    EXPECT_EQ (resize (*editor, &moved), kResultOk);
    EXPECT_TRUE (frameIs (unitView, editorRectAsFrame (600, 400)));

    EXPECT_EQ (resize (*editor, nullptr), kResultOk);
    EXPECT_TRUE (frameIs (unitView, editorRectAsFrame (600, 400)));
    EXPECT_EQ (remove (*editor), kResultOk);
}

TEST_P (EditorPlacementTest, OnSizeAfterRemovedOnlyStoresTheRect)
{
    loadFakeUnit ();
    auto editor = makeEditor ();
    NSView* unitView = attachAndSettle (*editor, contentView ());
    ASSERT_NE (unitView, nullptr);
    ASSERT_EQ (remove (*editor), kResultOk);

    ViewRect newSize (0, 0, 640, 480);
    EXPECT_EQ (resize (*editor, &newSize), kResultOk);
    EXPECT_TRUE (frameIs (unitView, editorRectAsFrame (800, 700)));
    ViewRect size;
    editor->getSize (&size);
    EXPECT_EQ (size.getWidth (), 640);
}

PELMORA_INSTANTIATE_ON_HOST_THREADS (EditorPlacementTest);

} // namespace
} // namespace Pelmora::EditorTests
