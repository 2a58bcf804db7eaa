// createEditorView: the editor for the name "editor" only, handed over with
// its one reference, answering the view interfaces of its base only.
#include "editor/editorcreation.h"
#include "editorfixture.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace Pelmora::EditorTests {
namespace {

using namespace Steinberg;

// One name a host might ask for, possibly null, and whether an editor must come back for it.
struct ViewNameCase
{
    const char* name;
    bool creates;
};

// The near misses differ from the one accepted name by case, a single letter or a space, so a
// comparison that ignores case, trims or matches a prefix would fail.
const ViewNameCase kViewNameCases[] = {
    {"editor", true}, {"Editor", false},  {"EDITOR", false}, {"editor ", false}, {"editors", false},
    {"edito", false}, {" editor", false}, {"", false},       {nullptr, false},
};

using EditorCreationTest = EditorTest;

TEST_F (EditorCreationTest, CreatesAnEditorForExactlyTheNameEditor)
{
    for (const auto& c : kViewNameCases)
    {
        // The null name gets its own text because building a std::string from a null pointer is
        // undefined.
        SCOPED_TRACE (c.name ? std::string ("name \"") + c.name + "\"" : std::string ("null name"));
        IPlugView* view = createEditorView (&hostedUnit, c.name);
        EXPECT_EQ (view != nullptr, c.creates);
        if (!view)
            continue;
        ViewRect size;
        EXPECT_EQ (view->getSize (&size), kResultOk);
        EXPECT_EQ (size.getWidth (), kEditorInitialWidth);
        EXPECT_EQ (size.getHeight (), kEditorInitialHeight);
        // The one reference of the new editor passes to the caller.
        EXPECT_EQ (view->release (), 0u);
    }
}

// Creating the editor asks nothing of the unit, even a loaded one: the view request belongs to
// attached.
TEST_F (EditorCreationTest, CreatesAnEditorForALoadedUnitToo)
{
    loadFakeUnit ();
    IPlugView* view = createEditorView (&hostedUnit, "editor");
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (unit ().viewRequestCount (), 0);
    EXPECT_EQ (view->release (), 0u);
}

TEST_F (EditorCreationTest, AnswersThePlugViewInterfacesOfItsBaseOnly)
{
    // owned takes over the reference that createEditorView hands out, without adding another.
    IPtr<IPlugView> view = owned (createEditorView (&hostedUnit, "editor"));
    ASSERT_TRUE (view);

    void* answer = nullptr;
    EXPECT_EQ (view->queryInterface (IPlugView::iid, &answer), kResultOk);
    EXPECT_EQ (answer, view.get ());
    // Each successful query added a reference for the caller, which has to be given back or the
    // editor would outlive the test.
    static_cast<IPlugView*> (answer)->release ();

    answer = nullptr;
    EXPECT_EQ (view->queryInterface (FUnknown::iid, &answer), kResultOk);
    ASSERT_NE (answer, nullptr);
    static_cast<FUnknown*> (answer)->release ();

    // The refused interface must leave the pointer null as well as return kNoInterface.
    answer = nullptr;
    EXPECT_EQ (view->queryInterface (IPlugViewContentScaleSupport::iid, &answer), kNoInterface);
    EXPECT_EQ (answer, nullptr);
}

} // namespace
} // namespace Pelmora::EditorTests
