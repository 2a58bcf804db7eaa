// The editor's size before it is attached: the initial 800 by 700, the size
// constraints, and onSize that only stores the rectangle.
#include "editorfixture.h"

#include <cstdint>
#include <limits>

namespace Pelmora::EditorTests {
namespace {

using namespace Steinberg;

constexpr int32 kMin = std::numeric_limits<int32>::min ();
constexpr int32 kMax = std::numeric_limits<int32>::max ();

// Compares edges rather than width and height, so a rectangle that was moved without being resized
// counts as different.
bool sameRect (const ViewRect& a, const ViewRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct ConstraintCase
{
    ViewRect rect;
    tresult expected;
};

// Width is right minus left and height is bottom minus top, and the minimum is inclusive: 500 -
// 100 = 400 passes, 499 - 100 = 399 fails. The last two rows go past what int32 holds. From kMin
// to kMax the true width is 4294967295, which would wrap to -1 in 32 bits and be refused, so
// accepting it requires a wider subtraction.
const ConstraintCase kConstraintCases[] = {
    {{0, 0, 400, 300}, kResultTrue},
    {{0, 0, 399, 300}, kResultFalse},
    {{0, 0, 400, 299}, kResultFalse},
    {{0, 0, 800, 700}, kResultTrue},
    {{100, 50, 500, 350}, kResultTrue},  // 400 by 300 away from the origin
    {{100, 50, 499, 350}, kResultFalse}, // 399 by 300
    {{100, 50, 500, 349}, kResultFalse}, // 400 by 299
    {{0, 0, 0, 0}, kResultFalse},
    {{500, 0, 0, 300}, kResultFalse}, // negative width
    {{kMin, kMin, kMax, kMax}, kResultTrue},
    {{kMax, 0, kMin, 300}, kResultFalse},
};

using EditorSizeTest = EditorOnHostThreadTest;

TEST_P (EditorSizeTest, FreshEditorIs800By700)
{
    auto editor = makeEditor ();
    ViewRect size;
    // Both results start as an error that no expectation here matches, so a call that never ran
    // cannot pass as a success.
    tresult result = kInternalError;
    tresult nullResult = kInternalError;
    runAsHost (hostThread, [&] () {
        result = editor->getSize (&size);
        nullResult = editor->getSize (nullptr);
    });
    EXPECT_EQ (result, kResultOk);
    EXPECT_TRUE (sameRect (size, ViewRect (0, 0, 800, 700)));
    EXPECT_EQ (nullResult, kInvalidArgument);
}

TEST_P (EditorSizeTest, IsResizable)
{
    auto editor = makeEditor ();
    tresult result = kInternalError;
    runAsHost (hostThread, [&] () { result = editor->canResize (); });
    EXPECT_EQ (result, kResultTrue);
}

TEST_P (EditorSizeTest, ConstraintsAcceptAtLeast400By300WithoutAlteringTheRect)
{
    auto editor = makeEditor ();
    for (const auto& c : kConstraintCases)
    {
        SCOPED_TRACE (::testing::Message () << "rect " << c.rect.left << ", " << c.rect.top << ", " << c.rect.right
                                            << ", " << c.rect.bottom);
        // The constraint check takes a writable pointer and could adjust the rectangle. It gets a
        // copy, and comparing that with the table's row shows any change, for refused rectangles
        // too.
        ViewRect rect = c.rect;
        tresult result = kInternalError;
        runAsHost (hostThread, [&] () { result = editor->checkSizeConstraint (&rect); });
        EXPECT_EQ (result, c.expected);
        EXPECT_TRUE (sameRect (rect, c.rect));
    }
}

// Null is accepted here, whereas getSize answers a null pointer with kInvalidArgument.
TEST_P (EditorSizeTest, ConstraintsAcceptANullRect)
{
    auto editor = makeEditor ();
    tresult result = kInternalError;
    runAsHost (hostThread, [&] () { result = editor->checkSizeConstraint (nullptr); });
    EXPECT_EQ (result, kResultTrue);
}

TEST_P (EditorSizeTest, OnSizeBeforeAttachedOnlyStoresTheRect)
{
    // With a fake unit loaded, the request count below shows whether onSize alone made the editor
    // ask for a view.
    loadFakeUnit ();
    auto editor = makeEditor ();
    ViewRect newSize (0, 0, 640, 480);
    EXPECT_EQ (resize (*editor, &newSize), kResultOk);

    ViewRect size;
    editor->getSize (&size);
    EXPECT_TRUE (sameRect (size, newSize));
    EXPECT_EQ (unit ().viewRequestCount (), 0);
    EXPECT_FALSE (hasSubviews (contentView ()));
}

TEST_P (EditorSizeTest, OnSizeWithANullRectKeepsTheRect)
{
    auto editor = makeEditor ();
    EXPECT_EQ (resize (*editor, nullptr), kResultOk);
    ViewRect size;
    editor->getSize (&size);
    EXPECT_TRUE (sameRect (size, ViewRect (0, 0, 800, 700)));
}

// TEST_P only defines the test bodies; GoogleTest runs none of them until the suite is
// instantiated.
PELMORA_INSTANTIATE_ON_HOST_THREADS (EditorSizeTest);

} // namespace
} // namespace Pelmora::EditorTests
