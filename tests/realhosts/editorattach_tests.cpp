// The editor of the built bundle attached as a JUCE-based host on Linux
// attaches it: with an X11 window id and "X11EmbedWindowID", without asking
// isPlatformTypeSupported first; and with neither parent nor type. The view
// refuses both without asking the unit for anything, removed is harmless
// after each, and the same view then attaches to a parent it can embed in.
#include "hostileunits.h"
#include "support/hostreads.h"
#include "support/plugininstance.h"

#include "fakeunits/fakeunit.h"
#include "platform/appkit.h"
#include "platform/runloop.h"
#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace Pelmora::HostileTests {

// The host toolkit (tests/support).
using namespace Pelmora::Test;

namespace {

using namespace Steinberg;

// An X11 window id as a host hands it over: a number in a pointer.
constexpr uintptr_t kX11WindowId = 0x3A00007;

TEST (EditorAttachedAsLinuxHostsDo, RefusesWhatItCannotEmbedAndThenEmbedsAParentItCan)
{
    const auto registration = registerUnit (UnitKind::Fake);
    PluginInstance host (pluginClasses ().front ());
    ASSERT_TRUE (host.complete ());
    ASSERT_EQ (host.initialize (), kResultOk);
    FakeUnits::FakeUnit* unit = registration->probe ().lastUnit ();
    ASSERT_NE (unit, nullptr);
    IPtr<IPlugView> editor = owned (host.controller ()->createView (Vst::ViewType::kEditor));
    ASSERT_TRUE (editor);

    const struct
    {
        const char* what;
        void* parent;
        FIDString type;
    } refused[] = {
        // A window id travels as a pointer, as IPlugView::attached takes it.
        {"an X11 window id", reinterpret_cast<void*> (kX11WindowId), // NOLINT(performance-no-int-to-ptr)
         kPlatformTypeX11EmbedWindowID},
        {"no parent and no type", nullptr, nullptr},
    };
    for (const auto& c : refused)
    {
        EXPECT_EQ (editor->attached (c.parent, c.type), kResultFalse) << c.what;
        EXPECT_EQ (editor->removed (), kResultOk) << c.what;
        EXPECT_EQ (unit->viewRequestCount (), 0) << c.what;
    }

    auto window = platform::NSWindow::initWithFrame (platform::CGRectMake (0, 0, 1024, 768));
    EXPECT_EQ (editor->attached (window->contentView (), kPlatformTypeNSView), kResultOk);
    platform::NSRunLoop::currentRunLoop ()->runUntilDate (
        platform::NSDate::dateWithTimeIntervalSinceNow (0.05).get ());
    EXPECT_EQ (unit->viewRequestCount (), 1);
    EXPECT_EQ (window->contentView ()->subviews ().size (), 1u);
    EXPECT_EQ (editor->removed (), kResultOk);
    EXPECT_TRUE (window->contentView ()->subviews ().empty ());
}

} // namespace
} // namespace Pelmora::HostileTests
