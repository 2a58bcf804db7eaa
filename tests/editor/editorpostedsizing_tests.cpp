// The sizing that the embedding step posts to the main queue: it reads the
// editor's rectangle when it runs, and leaves a view alone that the editor
// has taken out again (removed, or the editor released) before it ran.
#include "editorfixture.h"

namespace Pelmora::EditorTests {
namespace {

using namespace Steinberg;
using namespace platform;

class EditorPostedSizingTest : public EditorTest
{
protected:
    // Attaches from the main thread, where nothing turns the main run loop
    // between the embedding and the sizing it posted: attached returns with
    // the sizing still pending. Returns the embedded view.
    NSView* attachBeforePostedSizing (AUv3VST3EditorView& editor, NSView* parent)
    {
        EXPECT_EQ (editor.attached (parent, kPlatformTypeNSView), kResultOk);
        NSView* unitView = lastView ();
        EXPECT_TRUE (frameIs (unitView, unsizedViewFrame ())) << "the posted sizing has run already";
        return unitView;
    }
};

TEST_F (EditorPostedSizingTest, AnOnSizeBeforeThePostedSizingLeavesTheViewAtTheNewSize)
{
    loadFakeUnit ();
    auto editor = makeEditor ();
    NSView* unitView = attachBeforePostedSizing (*editor, contentView ());
    ASSERT_NE (unitView, nullptr);

    ViewRect newSize (0, 0, 600, 400);
    EXPECT_EQ (resize (*editor, &newSize), kResultOk);
    EXPECT_TRUE (frameIs (unitView, editorRectAsFrame (600, 400)));

    settleMainQueue ();
    EXPECT_TRUE (frameIs (unitView, editorRectAsFrame (600, 400)));
    EXPECT_EQ (remove (*editor), kResultOk);
}

TEST_F (EditorPostedSizingTest, InAWindowFillingParentBothUseTheContentLayoutRect)
{
    loadFakeUnit ();
    auto parent = makeWindowFillingParent ();
    auto editor = makeEditor ();
    NSView* unitView = attachBeforePostedSizing (*editor, parent.get ());
    ASSERT_NE (unitView, nullptr);

    ViewRect newSize (0, 0, 600, 400);
    EXPECT_EQ (resize (*editor, &newSize), kResultOk);
    EXPECT_TRUE (frameIs (unitView, window->contentLayoutRect ()));
    settleMainQueue ();
    EXPECT_TRUE (frameIs (unitView, window->contentLayoutRect ()));
    EXPECT_EQ (remove (*editor), kResultOk);
}

TEST_F (EditorPostedSizingTest, ThePostedSizingUsesTheEditorRectOfItsOwnTime)
{
    loadFakeUnit ();
    auto editor = makeEditor ();
    ViewRect before (0, 0, 700, 500);
    ASSERT_EQ (resize (*editor, &before), kResultOk);
    ASSERT_EQ (attach (*editor, contentView ()), kResultOk);
    settleMainQueue ();
    EXPECT_TRUE (frameIs (lastView (), editorRectAsFrame (700, 500)));
    EXPECT_EQ (remove (*editor), kResultOk);
}

TEST_F (EditorPostedSizingTest, ThePostedSizingAfterTheEditorIsGoneLeavesTheViewAlone)
{
    loadFakeUnit ();
    auto editor = makeEditor ();
    NSView* unitView = attachBeforePostedSizing (*editor, contentView ());
    ASSERT_NE (unitView, nullptr);

    editor = nullptr;
    EXPECT_FALSE (hasSubviews (contentView ()));
    settleMainQueue ();
    EXPECT_TRUE (frameIs (unitView, unsizedViewFrame ()));
}

TEST_F (EditorPostedSizingTest, ThePostedSizingAfterRemovedLeavesTheViewAlone)
{
    loadFakeUnit ();
    auto editor = makeEditor ();
    NSView* unitView = attachBeforePostedSizing (*editor, contentView ());
    ASSERT_NE (unitView, nullptr);

    ASSERT_EQ (editor->removed (), kResultOk);
    settleMainQueue ();
    EXPECT_TRUE (frameIs (unitView, unsizedViewFrame ()));
    EXPECT_EQ (unitView->superview (), nullptr);
}

} // namespace
} // namespace Pelmora::EditorTests
