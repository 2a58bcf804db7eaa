// The call orders real hosts use, on both classes: a scanner that never
// activates, state restored from another thread while the processing thread
// runs, deactivation and activation from the processing thread before an
// offline render, and notes at every offset of a block.
#include "support/processblock.h"
#include "hostileunits.h"
#include "support/hostreads.h"
#include "support/plugininstance.h"

#include "fakeunits/fakeunit.h"
#include "platform/appkit.h"
#include "platform/runloop.h"
#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

namespace Pelmora::HostileTests {

// The host toolkit (tests/support).
using namespace Pelmora::Test;

namespace {

using namespace Steinberg;

constexpr double kSampleRate = 48000.0;
constexpr int32 kRealtimeBlock = 256;
constexpr int32 kOfflineBlock = 4096;
constexpr double kOfflineRate = 96000.0;
constexpr int16 kPitch = 69;
constexpr int kScannerRounds = 3;
constexpr int kStateRounds = 40;
constexpr int kOfflineBlocks = 12;
constexpr int kEditorRounds = 10;

using ClassAndUnit = std::tuple<Pelmora::Test::PluginClass, UnitKind>;

// Joins the class name and the unit kind with an underscore, so a fake run ends in "_Fake".
// GoogleTest needs these names to be unique and made of letters, digits and underscores.
std::string classAndUnitName (const testing::TestParamInfo<ClassAndUnit>& info)
{
    return Pelmora::Test::pluginClassTestName (std::get<0> (info.param)) + "_" +
           unitKindName (std::get<1> (info.param));
}

class HostOrder : public testing::TestWithParam<ClassAndUnit>
{
protected:
    const Pelmora::Test::PluginClass& pluginClass () const { return std::get<0> (GetParam ()); }
    UnitKind kind () const { return std::get<1> (GetParam ()); }
    bool loaded () const { return kind () != UnitKind::Missing; }
    // Null for the other two kinds, so tests guard their checks on recordings with it and still
    // run their host calls for each kind.
    FakeUnits::FakeUnit* fake () const
    {
        return kind () == UnitKind::Fake ? registration->probe ().lastUnit () : nullptr;
    }

    // A new instance, initialized and set up for real-time blocks.
    void makeInstance ()
    {
        host = std::make_unique<PluginInstance> (pluginClass ());
        ASSERT_TRUE (host->complete ());
        ASSERT_EQ (host->initialize (), kResultOk);
        Vst::ProcessSetup setup = processSetup (kRealtimeBlock, kSampleRate);
        ASSERT_EQ (host->processor ()->setupProcessing (setup), kResultOk);
    }

    // Declared before the host, so the unit is registered before an instance can look for it and
    // is unregistered only after the instance is gone.
    std::unique_ptr<FakeUnits::FakeUnitRegistration> registration {registerUnit (kind ())};
    std::unique_ptr<PluginInstance> host;
};

TEST_P (HostOrder, ScannerInitializesReadsAndTerminatesWithoutActivating)
{
    // Each round builds and destroys its own instance, so something left behind by one scan can
    // show up in the next.
    for (int round = 0; round < kScannerRounds; ++round)
    {
        PluginInstance scanned (pluginClass ());
        ASSERT_TRUE (scanned.complete ());
        ASSERT_EQ (scanned.initialize (), kResultOk);
        EXPECT_TRUE (scanBuses (*scanned.component ()).matchesPelmoraBuses ());
        // With a unit there must be parameters and controller assignments; without one, both lists
        // must be empty.
        EXPECT_EQ (parameterIds (*scanned.controller ()).empty (), !loaded ());
        EXPECT_EQ (controllerAssignments (*scanned.mapping ()).empty (), !loaded ());
        EXPECT_EQ (scanned.terminate (), kResultOk);
        if (auto* unit = fake ())
        {
            EXPECT_EQ (unit->allocationCount (), 0) << "a scan allocated render resources";
        }
    }
    if (kind () == UnitKind::Fake)
    {
        // The scanned instances went out of scope with their rounds, so no unit may be alive by
        // now.
        EXPECT_EQ (registration->probe ().unitsAlive (), 0) << "a scanned instance kept its unit";
    }
}

// The main thread saves and restores state while a second thread keeps calling process. The test
// asks for valid results from both sides, not for particular sound, since the restores fall at
// arbitrary points between and during blocks.
TEST_P (HostOrder, StateRestoredFromAnotherThreadWhileProcessingRuns)
{
    makeInstance ();
    ASSERT_EQ (host->component ()->setActive (true), kResultOk);
    // Taken before the processing thread starts, so each round restores the same bytes.
    const std::vector<uint8_t> saved = savedState (*host->component ());

    std::atomic<bool> restoring {true};
    std::atomic<int> blocks {0};
    std::thread processing ([&] () {
        ProcessBlock block {kHostileCapacity};
        // At least a few blocks, and on until the state calls are done.
        for (int i = 0; restoring.load () || i < 16; ++i)
        {
            block.begin (kRealtimeBlock);
            // Channels take turns, and the release below trails by eight blocks: the note begun on
            // channel 0 in block 0 is released in block 8. The note-on offset is at most 255, the
            // offset of the note-off, so the events stay in offset order.
            block.addNoteOn (int16 (i % 16), kPitch, 0.8f, i % kRealtimeBlock);
            block.addNoteOff (int16 ((i + 8) % 16), kPitch, 0.f, kRealtimeBlock - 1);
            EXPECT_EQ (block.process (*host->processor ()), kResultOk);
            EXPECT_TRUE (block.outputFinite ());
            ++blocks;
        }
    });
    const int setsBefore = fake () ? fake ()->fullStateSetCount () : 0;
    for (int round = 0; round < kStateRounds; ++round)
    {
        EXPECT_EQ (restoreComponentState (*host->component (), saved), kResultOk);
        EXPECT_EQ (restoreControllerState (*host->controller (), saved), kResultOk);
        EXPECT_EQ (savedState (*host->component ()).size (), saved.size ());
    }
    // Ends the loop in the processing thread; the join after it must come before the unit's
    // counters are read for the final checks.
    restoring = false;
    processing.join ();
    EXPECT_GE (blocks.load (), 16);
    if (auto* unit = fake ())
    {
        // The component and the controller each receive the state once a round, and each is
        // expected to reach the unit: 2 * 40 = 80 more sets.
        EXPECT_EQ (unit->fullStateSetCount (), setsBefore + 2 * kStateRounds);
    }
    EXPECT_EQ (host->component ()->setActive (false), kResultOk);
}

// One thread plays real-time blocks, deactivates, sets up for offline work at another rate and
// block size, activates again and renders. The main thread only waits, so the order of the calls
// is fixed.
TEST_P (HostOrder, ReactivatedFromTheProcessingThreadForAnOfflineRender)
{
    makeInstance ();
    ASSERT_EQ (host->component ()->setActive (true), kResultOk);
    bool heardOffline = false;
    std::thread processing ([&] () {
        ProcessBlock block {kHostileCapacity};
        for (int i = 0; i < kOfflineBlocks; ++i)
        {
            block.begin (kRealtimeBlock);
            EXPECT_EQ (block.process (*host->processor ()), kResultOk);
        }
        // The host switches to an offline render on its processing thread.
        EXPECT_EQ (host->component ()->setActive (false), kResultOk);
        // VST 3 allows setupProcessing only while the component is inactive, hence its place
        // between the two setActive calls.
        Vst::ProcessSetup offline = processSetup (kOfflineBlock, kOfflineRate, Vst::kOffline);
        EXPECT_EQ (host->processor ()->setupProcessing (offline), kResultOk);
        EXPECT_EQ (host->component ()->setActive (true), kResultOk);
        // Drops the real-time renders, so that the counts and sample times checked at the end
        // belong to the offline render alone.
        if (auto* unit = fake ())
            unit->clearRecording ();
        for (int i = 0; i < kOfflineBlocks; ++i)
        {
            block.begin (kOfflineBlock, Vst::kOffline);
            // The pitch climbs by one a block, from 69 to 80, with no releases in between.
            block.addNoteOn (0, int16 (kPitch + i), 1.f, 0);
            EXPECT_EQ (block.process (*host->processor ()), kResultOk);
            EXPECT_TRUE (block.outputFinite ());
            // Without a unit the buffers must stay as the host left them. With one, a single block
            // that is not all zeros is enough to count as heard.
            if (!loaded ())
                EXPECT_TRUE (block.outputUntouched ());
            else if (block.firstSampleOtherThan (0, 0.f) < kOfflineBlock)
                heardOffline = true;
        }
    });
    processing.join ();
    EXPECT_EQ (heardOffline, loaded ()) << "the offline render is silent";
    if (auto* unit = fake ())
    {
        // One allocation for each of the two activations; a third would mean that setup or
        // processing allocated as well.
        EXPECT_EQ (unit->allocationCount (), 2);
        EXPECT_EQ (unit->maximumFramesAtLastAllocation (), platform::AUAudioFrameCount (kOfflineBlock));
        const FakeUnits::RenderRecording& recording = unit->recording ();
        ASSERT_EQ (recording.renderCount (), size_t (kOfflineBlocks));
        // Time starts again at 0 with the second activation and grows by 4096 a block, so render 2
        // starts at 8192. Only the renders whose details were kept can be compared.
        for (size_t i = 0; i < recording.keptRenders (); ++i)
            EXPECT_EQ (recording.render (i).sampleTime, double (i) * kOfflineBlock) << "render " << i;
    }
    EXPECT_EQ (host->component ()->setActive (false), kResultOk);
}

// View calls stay on the main thread, as AppKit demands, while a second thread processes without
// pause. Each round makes a new view and a new parent, so nothing carries over from one opening to
// the next.
TEST_P (HostOrder, EditorOpenedAndClosedOnTheMainThreadWhileProcessingRuns)
{
    makeInstance ();
    ASSERT_EQ (host->component ()->setActive (true), kResultOk);
    auto window = platform::NSWindow::initWithFrame (platform::CGRectMake (0, 0, 1024, 768));
    std::atomic<bool> editing {true};
    std::thread processing ([&] () {
        ProcessBlock block {kHostileCapacity};
        for (int i = 0; editing.load () || i < 16; ++i)
        {
            block.begin (kRealtimeBlock);
            block.addNoteOn (0, kPitch, 0.5f, i % kRealtimeBlock);
            EXPECT_EQ (block.process (*host->processor ()), kResultOk);
            EXPECT_TRUE (block.outputFinite ());
        }
    });
    for (int round = 0; round < kEditorRounds; ++round)
    {
        IPtr<IPlugView> editor = owned (host->controller ()->createView (Vst::ViewType::kEditor));
        ASSERT_TRUE (editor);
        auto parent = platform::NSView::initWithFrame (platform::CGRectMake (0, 0, 800, 700));
        window->contentView ()->addSubview (parent.get ());
        EXPECT_EQ (editor->attached (parent.get (), kPlatformTypeNSView), kResultOk);
        // A loaded unit brings one view of its own into the parent; without a unit the editor
        // still attaches but adds nothing.
        EXPECT_EQ (parent->subviews ().size (), loaded () ? 1u : 0u);
        // The width grows by one each round, from 1000 to 1009, so no two rounds ask for the same
        // size.
        ViewRect size {0, 0, 1000 + round, 800};
        EXPECT_EQ (editor->onSize (&size), kResultOk);
        // A date of now lets the run loop handle what is already waiting without blocking the
        // test.
        platform::NSRunLoop::currentRunLoop ()->runUntilDate (
            platform::NSDate::dateWithTimeIntervalSinceNow (0.0).get ());
        EXPECT_EQ (editor->removed (), kResultOk);
        EXPECT_TRUE (parent->subviews ().empty ());
        parent->removeFromSuperview ();
    }
    // The flag is cleared before the join, as the processing loop would otherwise never end.
    editing = false;
    processing.join ();
    EXPECT_EQ (host->component ()->setActive (false), kResultOk);
}

// Combine pairs each plug-in class with each of the three unit kinds.
INSTANTIATE_TEST_SUITE_P (ClassesAndUnits, HostOrder,
                          testing::Combine (testing::ValuesIn (pluginClasses ()),
                                            testing::Values (UnitKind::Fake, UnitKind::Reference, UnitKind::Missing)),
                          classAndUnitName);

// --- notes at every offset ------------------------------------------------

// A block after a lead-in of frames without notes; with a lead-in shorter
// than the block, the block starts before many of its own offsets.
struct OffsetCase
{
    int32 leadIn;
    int32 frames;
    int32 offsetStep; // every offset, or every 16th (plus the ones around each)
};

// The cases cover no lead-in, a lead-in as long as the block, shorter ones, an odd block of 17
// frames, and a large block that is sampled rather than tried at each offset.
const OffsetCase kOffsetCases[] = {
    {0, 64, 1}, {64, 64, 1}, {16, 64, 1}, {1, 17, 1}, {100, kOfflineBlock, 16},
};

// With a step of 1 this is each offset once. With a step of 16 it gives 0, 1, then 16, 17, 15,
// then 32, 33, 31 and so on, which tests both sides of each multiple. The list is not sorted, and
// need not be, as each offset gets its own activation.
std::vector<int32> offsetsOf (const OffsetCase& c)
{
    std::vector<int32> offsets;
    for (int32 k = 0; k < c.frames; k += c.offsetStep)
    {
        offsets.push_back (k);
        if (c.offsetStep > 1 && k + 1 < c.frames)
            offsets.push_back (k + 1);
        if (c.offsetStep > 1 && k > 0)
            offsets.push_back (k - 1);
    }
    return offsets;
}

class NoteOffsets : public testing::TestWithParam<std::tuple<Pelmora::Test::PluginClass, UnitKind>>
{
protected:
    // The registration comes first for the same reason as in HostOrder: the host member must find
    // the unit registered.
    std::unique_ptr<FakeUnits::FakeUnitRegistration> registration {registerUnit (std::get<1> (GetParam ()))};
    PluginInstance host {std::get<0> (GetParam ())};
};

TEST_P (NoteOffsets, EachNoteStartsAtItsOffset)
{
    const UnitKind kind = std::get<1> (GetParam ());
    ASSERT_TRUE (host.complete ());
    ASSERT_EQ (host.initialize (), kResultOk);
    ProcessBlock block {kHostileCapacity};
    for (const OffsetCase& c : kOffsetCases)
    {
        // The maximum has to cover the lead-in as well as the block: 100 and 4096 give 4096, 64
        // and 64 give 64.
        Vst::ProcessSetup setup = processSetup (std::max (c.leadIn, c.frames), kSampleRate);
        ASSERT_EQ (host.processor ()->setupProcessing (setup), kResultOk);
        for (int32 k : offsetsOf (c))
        {
            SCOPED_TRACE (testing::Message () << "lead-in " << c.leadIn << ", block " << c.frames << ", offset " << k);
            // Each note in a fresh activation: the unit starts silent at 0.
            ASSERT_EQ (host.component ()->setActive (true), kResultOk);
            if (c.leadIn > 0)
            {
                block.begin (c.leadIn);
                ASSERT_EQ (block.process (*host.processor ()), kResultOk);
            }
            FakeUnits::FakeUnit* unit = kind == UnitKind::Fake ? registration->probe ().lastUnit () : nullptr;
            // Forgets the lead-in, so the recording holds the tested block and nothing else.
            if (unit)
                unit->clearRecording ();
            block.begin (c.frames);
            block.addNoteOn (0, kPitch, 1.f, k);
            ASSERT_EQ (block.process (*host.processor ()), kResultOk);
            if (unit)
            {
                const FakeUnits::RenderRecording& recording = unit->recording ();
                ASSERT_EQ (recording.eventCount (), 1u);
                // Event times count from activation, not from the start of the block: after a
                // lead-in of 100 frames, offset 17 is expected at 117.
                EXPECT_EQ (recording.event (0).sampleTime, c.leadIn + k);
                EXPECT_EQ (recording.event (0).bytes[0], 0x90);
            }
            else
            {
                // The reference instrument is silent until the note starts;
                // its first sample may still be a zero crossing.
                const int32 onset =
                    std::min (block.firstSampleOtherThan (0, 0.f), block.firstSampleOtherThan (1, 0.f));
                // Both bounds together allow a start at k or k + 1. For the last offset, 63 of 64,
                // the upper bound falls to 63, because a silent block reports 64 and must fail.
                EXPECT_GE (onset, k) << "sound before the note";
                EXPECT_LE (onset, std::min (k + 1, c.frames - 1)) << "the note starts late";
            }
            ASSERT_EQ (host.component ()->setActive (false), kResultOk);
        }
    }
}

// The missing unit is left out, as it has no note whose start could be measured.
INSTANTIATE_TEST_SUITE_P (ClassesAndUnits, NoteOffsets,
                          testing::Combine (testing::ValuesIn (pluginClasses ()),
                                            testing::Values (UnitKind::Fake, UnitKind::Reference)),
                          classAndUnitName);

} // namespace
} // namespace Pelmora::HostileTests
