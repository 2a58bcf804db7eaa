// createView: an editor for the name "editor" only, with or without a unit.

#include "support/hostedprocessor.h"

#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

namespace Pelmora::Test {
namespace {

using namespace Steinberg;

// Both tests make this their last call, because a failed ASSERT returns from this helper only and
// would not stop code following it in the test.
void expectEditorOnlyForItsName (Vst::IEditController& controller)
{
    IPlugView* editor = controller.createView (Vst::ViewType::kEditor);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->isPlatformTypeSupported (kPlatformTypeNSView), kResultTrue);
    // createView hands its caller a reference, and this raw pointer has no owner to drop it.
    editor->release ();
    // Each name misses "editor" by case, a trailing space or its whole text, so only an exact
    // comparison passes.
    for (FIDString name : {"Editor", "editor ", "", "view"})
        EXPECT_EQ (controller.createView (name), nullptr) << '"' << name << '"';
    EXPECT_EQ (controller.createView (nullptr), nullptr);
}

TEST (ProcessorView, AnEditorForTheNameEditor)
{
    HostedProcessor host;
    ASSERT_TRUE (host.controller);
    expectEditorOnlyForItsName (*host.controller);
}

TEST (ProcessorView, AnEditorAlsoWithoutUnit)
{
    Pelmora::FakeUnits::FakeUnitConfig config;
    config.instantiation = Pelmora::FakeUnits::Instantiation::Error;
    HostedProcessor host (config);
    ASSERT_TRUE (host.controller);
    expectEditorOnlyForItsName (*host.controller);
}

} // namespace
} // namespace Pelmora::Test
