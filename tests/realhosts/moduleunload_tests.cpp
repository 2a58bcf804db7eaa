// A host that unloads the module while the bundle's work is still under way
// elsewhere: instances of a slowly loading unit are created, their editors
// attached (which posts sizing to the main queue), one unit keeps its view
// handler (the bundle's code) and outlives its instance, everything is
// released and the module unloaded, and the work left over runs afterwards; and the module keeps nothing of the host's. This program loads the bundle only here, so the
// unload is the last one and the module would be unmapped if it could be.
#include "hostileunits.h"

#include "hostinstance.h"
#include "fakeunits/fakeunit.h"

#include "public.sdk/source/vst/hosting/module.h"
#include "platform/appkit.h"
#include "platform/runloop.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <functional>
#include <thread>
#include <vector>

namespace Pelmora::HostileTests {
namespace {

using namespace Steinberg;
using namespace std::chrono_literals;

constexpr int kInstances = 3;
constexpr auto kLoadDelay = 150ms;
// How long the main queue is given afterwards.
constexpr double kLateWorkSeconds = 0.3;

// The host's run loop, handed to the factory as its host context (as Linux
// hosts do, for the plug-in's timers); counts the references it gives out.
class HostRunLoop : public Linux::IRunLoop
{
public:
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler*, Linux::FileDescriptor) override
    {
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler*) override { return kResultOk; }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler*, Linux::TimerInterval) override { return kResultOk; }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler*) override { return kResultOk; }
    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        QUERY_INTERFACE (requested, obj, FUnknown::iid, Linux::IRunLoop)
        QUERY_INTERFACE (requested, obj, Linux::IRunLoop::iid, Linux::IRunLoop)
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef () override { return ++references; }
    uint32 PLUGIN_API release () override { return --references; }

    std::atomic<uint32> references {1}; // the host's own
};

bool bundleMapped ()
{
    void* handle = dlopen (Pelmora::Test::bundleBinaryPath ().c_str (), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose (handle);
    return handle != nullptr;
}

// One instance as a host opens and closes it, its editor included; the
// unit answers the view request from a thread of its own, so the embedding
// and the sizing go through the main queue. beforeAttach runs once the
// instance's unit exists.
void openAndCloseInstance (const VST3::Hosting::PluginFactory& factory, platform::NSView& parent,
                           const std::function<void ()>& beforeAttach = {})
{
    Pelmora::Hosting::HostInstance instance;
    ASSERT_TRUE (instance.create (factory, Pelmora::Test::classUID (Pelmora::Test::mpeClass ())));
    ASSERT_EQ (instance.initialize (), kResultOk);
    instance.queryInterfaces ();
    {
        Vst::IEditController* controller = instance.controller ();
        ASSERT_TRUE (controller);
        IPtr<IPlugView> editor = owned (controller->createView (Vst::ViewType::kEditor));
        ASSERT_TRUE (editor);
        if (beforeAttach)
            beforeAttach ();
        EXPECT_EQ (editor->attached (&parent, kPlatformTypeNSView), kResultOk);
        EXPECT_EQ (editor->removed (), kResultOk);
    }
    EXPECT_EQ (instance.terminate (), kResultOk);
}

TEST (ModuleUnload, WorkLeftByTheBundleRunsSafelyAfterTheLastUnload)
{
    FakeUnits::FakeUnitConfig config = channelControlFake ();
    config.loadDelay = kLoadDelay;
    config.viewAnswer = FakeUnits::ViewAnswer::OnOtherThread;
    FakeUnits::FakeUnitRegistration registration (config);
    auto window = platform::NSWindow::initWithFrame (platform::CGRectMake (0, 0, 1024, 768));
    auto parent = platform::NSView::initWithFrame (platform::CGRectMake (0, 0, 800, 700));
    window->contentView ()->addSubview (parent.get ());

    ASSERT_FALSE (bundleMapped ()) << "something else loaded the bundle first";
    HostRunLoop runLoop;
    platform::StrongRef<FakeUnits::FakeUnit> keptUnit;
    {
        std::string error;
        VST3::Hosting::Module::Ptr module = VST3::Hosting::Module::create (PELMORA_BUNDLE_PATH, error);
        ASSERT_TRUE (module) << error;
        module->getFactory ().setHostContext (&runLoop);
        for (int index = 0; index < kInstances; ++index)
            ASSERT_NO_FATAL_FAILURE (openAndCloseInstance (module->getFactory (), *parent));
        // Another host thread opens one more; its editor's work comes to
        // the main thread, which keeps its run loop turning meanwhile.
        std::atomic<bool> created {false};
        std::thread creator ([&] () {
            openAndCloseInstance (module->getFactory (), *parent);
            created = true;
        });
        while (!created)
            platform::NSRunLoop::currentRunLoop ()->runUntilDate (
                platform::NSDate::dateWithTimeIntervalSinceNow (0.01).get ());
        creator.join ();
        // A unit that keeps its view handler (the editor gives up waiting
        // for it) and outlives its instance, held by someone else.
        ASSERT_NO_FATAL_FAILURE (openAndCloseInstance (module->getFactory (), *parent, [&] () {
            FakeUnits::FakeUnit* unit = registration.probe ().lastUnit ();
            unit->setViewAnswer (FakeUnits::ViewAnswer::Never);
            keptUnit = platform::StrongRef<FakeUnits::FakeUnit>::retain (unit);
        }));
    } // the module is released: ModuleExit, then dlclose

    EXPECT_TRUE (bundleMapped ()) << "the unloaded bundle's code is gone while its work may still run";
    // The module stays mapped, but nothing of the host may stay in it: the
    // host destroys its run loop after the unload.
    EXPECT_EQ (runLoop.references.load (), 1u) << "the unloaded module still holds the host's run loop";
    // The work left over runs now: the unit answers the handler it kept,
    // main-queue sizing and embedding run, the loading tasks end.
    ASSERT_TRUE (keptUnit);
    keptUnit->answerKeptViewHandlers ();
    keptUnit = nullptr;
    platform::NSRunLoop::currentRunLoop ()->runUntilDate (
        platform::NSDate::dateWithTimeIntervalSinceNow (kLateWorkSeconds).get ());
    std::this_thread::sleep_for (kLoadDelay);
    EXPECT_EQ (registration.probe ().unitsAlive (), 0);
}

} // namespace
} // namespace Pelmora::HostileTests
