// Units that misbehave, behind the built plug-in: a storm of parameter
// reports from the unit's own threads while the host processes and while it
// destroys the instance, refused render resources, failing renders, samples
// that are not numbers, a view request that blocks, and view answers from
// other threads.
#include "support/processblock.h"
#include "hostileunits.h"
#include "support/hostreads.h"
#include "support/plugininstance.h"
#include "reportstorm.h"

#include "fakeunits/fakeunit.h"
#include "editor/editorview.h"
#include "platform/runloop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace Pelmora::HostileTests {

// The host toolkit (tests/support).
using namespace Pelmora::Test;

namespace {

using namespace Steinberg;
using namespace std::chrono_literals;
using FakeUnits::FakeUnitConfig;
using FakeUnits::ViewAnswer;

constexpr int32 kBlockFrames = 64;
constexpr double kSampleRate = 44100.0;
constexpr int kStormThreads = 4;
// 300 blocks of 64 frames are 19200 frames, about 0.44 s of audio at 44100 Hz.
constexpr int kStormBlocks = 300;
constexpr int kDestructionRounds = 6;
// waitForReports () allows one second for this many changes.
constexpr uint64_t kReportsBeforeDestruction = 200;

// An instance of a class with a fake of the given behaviour, initialized,
// set up and (optionally) active.
class FaultyUnitInstance
{
public:
    // gtest's ASSERT_ macros do not work in a constructor, so a failed start is recorded with
    // ADD_FAILURE and the rest of the setup is skipped, which leaves the offered ids empty.
    FaultyUnitInstance (const Pelmora::Test::PluginClass& pluginClass, FakeUnitConfig config, bool activate = true)
    : registration (std::move (config)), host (std::make_unique<PluginInstance> (pluginClass))
    {
        if (!host->complete () || host->initialize () != kResultOk)
        {
            ADD_FAILURE () << "the instance did not initialize";
            return;
        }
        Vst::ProcessSetup setup = processSetup (kBlockFrames, kSampleRate);
        EXPECT_EQ (host->processor ()->setupProcessing (setup), kResultOk);
        if (activate)
        {
            EXPECT_EQ (host->component ()->setActive (true), kResultOk);
        }
        offered = parameterIds (*host->controller ());
    }

    PluginInstance& instance () { return *host; }
    // Refers to the unit created last, which goes with the instance: not to be used after destroy
    // ().
    FakeUnits::FakeUnit& unit () const { return *registration.probe ().lastUnit (); }
    const FakeUnits::FakeUnitProbe& probe () const { return registration.probe (); }
    const std::vector<Vst::ParamID>& offeredIds () const { return offered; }
    // Deactivates, terminates and releases the instance.
    void destroy ()
    {
        // The registration stays, so probe () can still be asked about the unit afterwards. The
        // host pointer is null from here on, so instance () must not be used again.
        host->component ()->setActive (false);
        host.reset ();
    }

private:
    // Declared before the host, so that the fake is registered when the instance is created and
    // looks for its unit, and is still registered while the instance is destroyed.
    FakeUnits::FakeUnitRegistration registration;
    std::unique_ptr<PluginInstance> host;
    std::vector<Vst::ParamID> offered;
};

// Its tests run once for each class that pluginClasses () lists.
class UnitFault : public testing::TestWithParam<Pelmora::Test::PluginClass>
{
};

// Every change the plug-in reports is one point at offset 0, for a
// parameter it offers, with a normalized value.
void expectWellFormedReports (Vst::ParameterChanges& changes, const std::vector<Vst::ParamID>& offered,
                              size_t& reported)
{
    for (int32 q = 0; q < changes.getParameterCount (); ++q)
    {
        Vst::IParamValueQueue* queue = changes.getParameterData (q);
        ASSERT_NE (queue, nullptr);
        EXPECT_NE (std::find (offered.begin (), offered.end (), queue->getParameterId ()), offered.end ());
        // The storm may change one parameter several times during a block; the host must still see
        // a single point for it.
        ASSERT_EQ (queue->getPointCount (), 1);
        // Both start outside what is accepted, so a getPoint () that returned kResultOk without
        // writing them would fail the checks below.
        int32 offset = -1;
        Vst::ParamValue value = -1.0;
        ASSERT_EQ (queue->getPoint (0, offset, value), kResultOk);
        EXPECT_EQ (offset, 0);
        // Not-a-number fails both comparisons, so it is caught here too.
        EXPECT_TRUE (value >= 0.0 && value <= 1.0) << value;
        ++reported;
    }
}

// Processes blocks while four threads change the unit's parameters, and checks the output and the
// reported changes after each block.
TEST_P (UnitFault, ReportStormWhileProcessing)
{
    FaultyUnitInstance faulty (GetParam (), channelControlFake ());
    // Declared after the instance, so on an early return from a failed ASSERT_ the storm's threads
    // are joined before the instance goes.
    ReportStorm storm (faulty.unit ().parameterTree (), kStormThreads);
    ProcessBlock block {kHostileCapacity};
    size_t reported = 0;
    // The storm's threads may start late on a busy machine: keep processing
    // past the planned blocks until a report has come through, within limits.
    const auto deadline = std::chrono::steady_clock::now () + std::chrono::seconds (10);
    for (int i = 0; i < kStormBlocks || (reported == 0 && std::chrono::steady_clock::now () < deadline); ++i)
    {
        block.begin (kBlockFrames);
        // The note moves through the block from frame 0 to 63 and starts over: block 70 has it at
        // frame 6.
        block.addNoteOn (0, 60, 0.5f, i % kBlockFrames);
        ASSERT_EQ (block.process (*faulty.instance ().processor ()), kResultOk);
        ASSERT_TRUE (block.outputFinite ());
        expectWellFormedReports (block.outputChanges, faulty.offeredIds (), reported);
    }
    // Joins the threads, so the count read next is final. The two checks then tell a storm that
    // never ran from changes that got lost on the way to the host.
    storm.stop ();
    EXPECT_GT (storm.reportsMade (), 0u);
    EXPECT_GT (reported, 0u) << "none of the unit's changes reached the host";
}

// Takes the instance down under a running storm. Rounds 0, 2 and 4 destroy it while it is active;
// rounds 1, 3 and 5 first deactivate, terminate and initialize it again, and so destroy an
// inactive one.
TEST_P (UnitFault, ReportStormThroughDeactivationTerminationAndDestruction)
{
    for (int round = 0; round < kDestructionRounds; ++round)
    {
        FaultyUnitInstance faulty (GetParam (), channelControlFake ());
        // The storm holds the unit's tree and keeps going after the unit.
        ReportStorm storm (faulty.unit ().parameterTree (), kStormThreads);
        // Makes sure the storm is in full swing first; otherwise a short round could be over
        // before its threads had started.
        ASSERT_TRUE (storm.waitForReports (kReportsBeforeDestruction));
        ProcessBlock block {kHostileCapacity};
        block.begin (kBlockFrames);
        EXPECT_EQ (block.process (*faulty.instance ().processor ()), kResultOk);
        if (round % 2)
        {
            // A host that reinitializes meanwhile.
            EXPECT_EQ (faulty.instance ().component ()->setActive (false), kResultOk);
            EXPECT_EQ (faulty.instance ().terminate (), kResultOk);
            EXPECT_EQ (faulty.instance ().initialize (), kResultOk);
        }
        // Read before the destruction, so changes made during it count as well: from 5000, the
        // wait below is for 5200.
        const uint64_t before = storm.reportsMade ();
        faulty.destroy ();
        EXPECT_TRUE (storm.waitForReports (before + kReportsBeforeDestruction)) << "the storm stalled";
        // The storm still holds the tree here, so a tree that kept its unit alive would show up in
        // this check.
        EXPECT_EQ (faulty.probe ().unitsAlive (), 0) << "the destroyed instance kept its unit";
    }
}

// The refusal does not surface as an error: activation, already checked in the constructor of
// FaultyUnitInstance, and process () both return kResultOk, and the host gets silence.
TEST_P (UnitFault, RefusedRenderResourcesGiveSilence)
{
    FakeUnitConfig config = channelControlFake ();
    config.failAllocation = true;
    FaultyUnitInstance faulty (GetParam (), config);
    ProcessBlock block {kHostileCapacity};
    for (int i = 0; i < 4; ++i)
    {
        block.begin (kBlockFrames);
        block.addNoteOn (0, 60, 1.f, 0);
        // A parameter change goes in along with the note, so both kinds of input meet a unit that
        // cannot render.
        block.addPoint (faulty.offeredIds ().front (), 0, 0.5);
        EXPECT_EQ (block.process (*faulty.instance ().processor ()), kResultOk);
        EXPECT_EQ (block.firstSampleOtherThan (0, 0.f), kBlockFrames) << "no render, no sound";
        EXPECT_EQ (block.firstSampleOtherThan (1, 0.f), kBlockFrames) << "no render, no sound";
    }
    // The silence is the plug-in's own: the unit was not asked to render at all.
    EXPECT_EQ (faulty.unit ().recording ().renderCount (), 0u);
    // Switching off and on again must work too, although the unit refuses its resources each time.
    EXPECT_EQ (faulty.instance ().component ()->setActive (false), kResultOk);
    EXPECT_EQ (faulty.instance ().component ()->setActive (true), kResultOk);
}

INSTANTIATE_TEST_SUITE_P (Classes, UnitFault, testing::ValuesIn (pluginClasses ()), [] (const auto& paramInfo) {
    return Pelmora::Test::pluginClassTestName (paramInfo.param);
});

// --- what a unit renders ----------------------------------------------------

struct RenderFault
{
    const char* name;
    platform::OSStatus status;
    float level;
};

// The failing statuses come with a level of 0.25, so samples passed on in spite of the status
// would not read as silence. The last three report noErr, so only the samples themselves give the
// fault away.
const RenderFault kRenderFaults[] = {
    {"FailingStatus", platform::kAudioUnitErr_NoConnection, 0.25f},
    {"TooManyFrames", platform::kAudioUnitErr_TooManyFramesToProcess, 0.25f},
    {"Uninitialized", platform::kAudioUnitErr_Uninitialized, 0.25f},
    {"NotANumber", platform::noErr, std::numeric_limits<float>::quiet_NaN ()},
    {"PlusInfinity", platform::noErr, std::numeric_limits<float>::infinity ()},
    {"MinusInfinity", platform::noErr, -std::numeric_limits<float>::infinity ()},
};

// Runs with the first plug-in class only, once for each fault.
class RenderFaults : public testing::TestWithParam<RenderFault>
{
};

TEST_P (RenderFaults, HostGetsSilenceAndTheUnitKeepsItsPlace)
{
    FakeUnitConfig config = channelControlFake ();
    config.renderStatus = GetParam ().status;
    config.outputLevel = GetParam ().level;
    FaultyUnitInstance faulty (pluginClasses ().front (), config);
    ProcessBlock block {kHostileCapacity};
    constexpr int kBlocks = 5;
    for (int i = 0; i < kBlocks; ++i)
    {
        block.begin (kBlockFrames);
        // The note lies inside the block, at frame 3, yet the count below expects a single render
        // per block.
        block.addNoteOn (0, 60, 1.f, 3);
        EXPECT_EQ (block.process (*faulty.instance ().processor ()), kResultOk);
        EXPECT_TRUE (block.outputFinite ()) << "the unit's samples reached the host";
        EXPECT_EQ (block.firstSampleOtherThan (0, 0.f), kBlockFrames) << "a failed render is silence";
        EXPECT_EQ (block.firstSampleOtherThan (1, 0.f), kBlockFrames) << "a failed render is silence";
    }
    // Each failed render still counts its frames: the next starts after it.
    const FakeUnits::RenderRecording& recording = faulty.unit ().recording ();
    // Five blocks, five renders: a failed render is neither repeated nor a reason to stop asking
    // the unit.
    ASSERT_EQ (recording.renderCount (), size_t (kBlocks));
    // Expected sample times are 0, 64, 128, 192 and 256. If a failed render did not advance the
    // time, the second would be at 0 again.
    for (size_t i = 0; i < recording.keptRenders (); ++i)
        EXPECT_EQ (recording.render (i).sampleTime, double (i * kBlockFrames));
}

INSTANTIATE_TEST_SUITE_P (Faults, RenderFaults, testing::ValuesIn (kRenderFaults),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

// --- the view request ----------------------------------------------------

// The host's window and the editor of an instance, driven from the main
// thread (the test's), as AppKit hosts do.
class UnitView : public testing::Test
{
protected:
    void openEditor (const FakeUnitConfig& config)
    {
        // Not activated, since the view tests process no audio.
        faulty = std::make_unique<FaultyUnitInstance> (pluginClasses ().front (), config, false);
        // createView () hands over a reference, which owned () takes without adding another.
        editor = owned (faulty->instance ().controller ()->createView (Vst::ViewType::kEditor));
        ASSERT_TRUE (editor);
        parent = platform::NSView::initWithFrame (platform::CGRectMake (0, 0, 800, 700));
        window->contentView ()->addSubview (parent.get ());
    }
    // attached, timed.
    std::chrono::milliseconds attach ()
    {
        // attached () does not return while it waits for the unit's view, so its duration shows
        // how long the host was held up.
        const auto start = std::chrono::steady_clock::now ();
        EXPECT_EQ (editor->attached (parent.get (), kPlatformTypeNSView), kResultOk);
        return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now () - start);
    }
    // Runs the calling thread's run loop for a while, so that work queued for the main thread,
    // such as embedding a late view, is done before a test looks at the result.
    void settle (double seconds = 0.05)
    {
        platform::NSRunLoop::currentRunLoop ()->runUntilDate (
            platform::NSDate::dateWithTimeIntervalSinceNow (seconds).get ());
    }
    void closeEditor ()
    {
        // The parent must be empty as soon as removed () returns, before the run loop gets another
        // turn. The editor is then released ahead of the instance whose controller made it, and
        // destroy () comes last, so the unit must not be used after closeEditor ().
        EXPECT_EQ (editor->removed (), kResultOk);
        EXPECT_TRUE (parent->subviews ().empty ());
        editor = nullptr;
        settle ();
        faulty->destroy ();
    }

    platform::StrongRef<platform::NSWindow> window {
        platform::NSWindow::initWithFrame (platform::CGRectMake (0, 0, 1024, 768))};
    // Members are destroyed in reverse order, so when a failed ASSERT_ skips closeEditor (), the
    // editor still goes before the instance.
    std::unique_ptr<FaultyUnitInstance> faulty;
    IPtr<IPlugView> editor;
    platform::StrongRef<platform::NSView> parent;
};

// How a unit answers, and whether its view ends up in the host's parent.
struct ViewCase
{
    const char* name;
    ViewAnswer answer;
    bool embedded;
};

// A unit that answers twice must still end up with one view in the parent. The last two answer
// with nothing to embed.
const ViewCase kViewCases[] = {
    {"OnItsOwnThread", ViewAnswer::OnOtherThread, true},
    {"ThroughTheMainQueue", ViewAnswer::LaterThroughMainQueue, true},
    {"Twice", ViewAnswer::Twice, true},
    {"WithoutController", ViewAnswer::NoController, false},
    {"ControllerWithoutView", ViewAnswer::ControllerWithoutView, false},
};

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second testing::Test base.
class UnitViewAnswer : public UnitView, public testing::WithParamInterface<ViewCase>
{
};

TEST_P (UnitViewAnswer, EmbedsOnTheMainThreadOrLeavesTheEditorEmpty)
{
    FakeUnitConfig config = channelControlFake ();
    config.viewAnswer = GetParam ().answer;
    openEditor (config);
    attach ();
    settle ();
    const auto subviews = parent->subviews ();
    ASSERT_EQ (subviews.size (), GetParam ().embedded ? 1u : 0u);
    if (GetParam ().embedded)
    {
        // The embedded view must belong to the controller delivered last, which matters when the
        // unit answers twice. Its width must be that of the 800 wide parent made in openEditor ().
        EXPECT_EQ (subviews.front ().get (), faulty->unit ().deliveredControllers ().back ()->view ());
        EXPECT_EQ (subviews.front ()->frame ().size.width, 800);
    }
    // Threads that deliver the answer must have ended before closeEditor () destroys the unit.
    faulty->unit ().joinViewThreads ();
    closeEditor ();
}

INSTANTIATE_TEST_SUITE_P (Answers, UnitViewAnswer, testing::ValuesIn (kViewCases),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

constexpr auto kViewRequestBlock = 400ms;
// The editor's own wait for an answer that never comes.
constexpr auto kEditorWaitLimit = std::chrono::milliseconds (kViewRequestTimeoutMs);
// Room for a busy machine in the upper bounds. The lower bounds have no slack, as a wait cannot
// end early.
constexpr auto kWaitSlack = 1500ms;

// The request holds up attached () for 400 ms and the view must still be embedded; the upper bound
// is 400 + 1500 = 1900 ms.
TEST_F (UnitView, RequestThatBlocksThenAnswersIsEmbedded)
{
    FakeUnitConfig config = channelControlFake ();
    config.viewRequestDelay = kViewRequestBlock;
    openEditor (config);
    const auto waited = attach ();
    EXPECT_GE (waited, kViewRequestBlock);
    EXPECT_LT (waited, kViewRequestBlock + kWaitSlack);
    settle ();
    EXPECT_EQ (parent->subviews ().size (), 1u);
    closeEditor ();
}

TEST_F (UnitView, RequestThatBlocksAndNeverAnswersEndsAtTheEditorsLimit)
{
    FakeUnitConfig config = channelControlFake ();
    config.viewRequestDelay = kViewRequestBlock;
    config.viewAnswer = ViewAnswer::Never;
    openEditor (config);
    const auto waited = attach ();
    // The two times add up: the editor's limit is expected to run from the return of the blocked
    // request, not from the moment it was made.
    EXPECT_GE (waited, kViewRequestBlock + kEditorWaitLimit);
    EXPECT_LT (waited, kViewRequestBlock + kEditorWaitLimit + kWaitSlack);
    EXPECT_TRUE (parent->subviews ().empty ());
    // The answer that comes after all stays out of the host's window.
    faulty->unit ().answerKeptViewHandlers ();
    // Gives a late embedding the chance to happen; without it, one still queued for the main
    // thread would go unnoticed by the check below.
    settle ();
    EXPECT_TRUE (parent->subviews ().empty ());
    closeEditor ();
}

} // namespace
} // namespace Pelmora::HostileTests
