// The processing thread in steady state: no heap allocation or release and
// no lock that can wait (only a try of the pending-changes mutex, and only
// while reports are pending), with notes, unit parameter points,
// controller parameters and the unit's own reports in flight, through the
// built bundle over the installed reference instrument and over a fake unit
// that reports without pause. The blocks also take the unusual paths: calls
// without samples between blocks (their values wait, coalesced), offsets
// outside the block, and now and then a block with more points than the unit
// takes for one render.

#include "support/hostedprocessor.h"
#include "realtimehooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace Pelmora::Test {
namespace {

using namespace Steinberg;
using RealTime::ThreadActivity;

constexpr int32 kFrames = 128;
constexpr int kWarmUpBlocks = 300;
constexpr int kWatchedBlocks = 2000;
// The watch lasts at least this long, so that the unit's reporting thread is
// seen at work even on a busy machine with few cores.
constexpr auto kMinimumWatch = std::chrono::milliseconds (300);
// Room for every queue a block may need, made before anything is watched:
// the host's own list must not allocate either.
constexpr int32 kOutputQueues = 1024;

// Reference instrument addresses: preset, cutoff, channel 2's pressure,
// channel 1's pitch bend.
constexpr Vst::ParamID kPresetId = 0;
constexpr Vst::ParamID kCutoffId = 8;
constexpr Vst::ParamID kPressureCh2Id = 0x9102;
constexpr Vst::ParamID kPitchBendCh1Id = 0x9007;
constexpr Vst::ParamID kSustainCh1Id = 0x10000040;
constexpr Vst::ParamID kPanCh4Id = 0x1000030A;
// Often enough that preset reports from the unit's thread are always around.
constexpr int kPresetEveryBlocks = 8;
// A call without samples comes before every so many blocks, and a block
// with more points than the unit takes (kFloodParameters unit parameters
// with a point at every frame) every so many.
constexpr int kFlushEveryBlocks = 4;
constexpr int kFloodEveryBlocks = 32;
constexpr size_t kFloodParameters = 40;

// What a call without samples carries: points and a note.
void fillFlushCall (ProcessBlock& flush, int index, Vst::ParamID unitParameterId)
{
    flush.clear ();
    const double phase = double (index % 10) / 10.0;
    flush.addPoint (unitParameterId, 0, phase);
    flush.addPoint (kPitchBendCh1Id, 0, phase);
    flush.addPoint (kSustainCh1Id, 0, index % 3 ? 1.0 : 0.0);
    if (index % (2 * kFlushEveryBlocks) == 0)
        flush.addNoteOff (0, int16 (48 + index % 24), 0.f, 0);
}

void addFlood (ProcessBlock& block, const std::vector<Vst::ParamID>& floodIds, int index)
{
    for (const Vst::ParamID id : floodIds)
        for (int32 frame = 0; frame < kFrames; ++frame)
            block.addPoint (id, frame, double ((frame + index) % kFrames) / kFrames);
}

// One block's input: 4 note events and 8 parameter points, changing from
// block to block.
void fillBlock (ProcessBlock& block, int index, Vst::ParamID unitParameterId)
{
    block.clear ();
    const auto pitch = int16 (48 + index % 24);
    block.addNoteOn (int16 (index % 4), pitch, 0.8f, 0);
    block.addNoteOff (int16 ((index + 2) % 4), int16 (48 + (index + 12) % 24), 0.5f, kFrames / 2);
    block.addNoteOn (int16 ((index + 1) % 4), int16 (pitch + 7), 0.6f, kFrames / 4);
    block.addNoteOff (int16 ((index + 3) % 4), int16 (pitch + 3), 0.f, index % 7 ? kFrames - 1 : -3);
    const double phase = double (index % 100) / 100.0;
    block.addPoint (unitParameterId, 0, phase);
    block.addPoint (unitParameterId, kFrames / 2, 1.0 - phase);
    block.addPoint (kPitchBendCh1Id, 0, phase);
    block.addPoint (kPitchBendCh1Id, kFrames - 1, 0.5);
    block.addPoint (kPressureCh2Id, index % 5 ? kFrames / 3 : kFrames + 50, phase);
    block.addPoint (kSustainCh1Id, 3, index % 2 ? 1.0 : 0.0);
    block.addPoint (kPanCh4Id, 5, phase);
    if (index % kPresetEveryBlocks == 0)
        block.addPoint (kPresetId, 7, double ((index / kPresetEveryBlocks) % 6) / 5.0);
    else
        block.addPoint (kPitchBendCh1Id, kFrames / 2, phase);
}

struct SteadyStateRun
{
    uint64_t allocations {0};
    uint64_t releases {0};
    uint64_t mutexLocks {0};
    uint64_t mutexTryLocks {0};
    uint64_t otherLocks {0};
    std::vector<const void*> lockedMutexes; // distinct, on the processing thread
    std::vector<const void*> otherThreadsMutexes;
    size_t outputPoints {0};
    uint64_t watchedBlocks {0};
};

// Processes on a thread of its own, as a host's processing thread does, and
// watches it for the last kWatchedBlocks blocks.
SteadyStateRun processInSteadyState (Vst::IAudioProcessor& processor, Vst::ParamID unitParameterId,
                                     const std::vector<Vst::ParamID>& floodIds)
{
    SteadyStateRun run;
    std::thread processing ([&] () {
        ProcessBlock block (kFrames);
        block.outputChanges.setMaxParameters (kOutputQueues);
        ProcessBlock flush (0);
        flush.outputChanges.setMaxParameters (kOutputQueues);
        // Fills the block (and the call without samples before it, if any)
        // outside the watch: the host's lists allocate as they grow.
        auto fill = [&] (int i) {
            fillBlock (block, i, unitParameterId);
            if (i % kFloodEveryBlocks == 0)
                addFlood (block, floodIds, i);
            if (i % kFlushEveryBlocks == 0)
                fillFlushCall (flush, i, unitParameterId);
        };
        auto processOne = [&] (int i) {
            if (i % kFlushEveryBlocks == 0)
                processor.process (flush.data);
            processor.process (block.data);
        };
        for (int i = 0; i < kWarmUpBlocks; ++i)
        {
            fill (i);
            processOne (i);
        }
        RealTime::recordOtherThreadsMutexes ();
        const auto watchEnd = std::chrono::steady_clock::now () + kMinimumWatch;
        for (int i = kWarmUpBlocks;
             i < kWarmUpBlocks + kWatchedBlocks || std::chrono::steady_clock::now () < watchEnd; ++i)
        {
            fill (i);
            RealTime::watchThisThread ();
            processOne (i);
            const ThreadActivity one = RealTime::stopWatchingThisThread ();
            run.allocations += one.allocations;
            run.releases += one.releases;
            run.mutexLocks += one.mutexLocks;
            run.mutexTryLocks += one.mutexTryLocks;
            run.otherLocks += one.otherLocks;
            if (one.lockedMutexCount > ThreadActivity::kMaxMutexes)
                ADD_FAILURE () << one.lockedMutexCount << " mutexes in one block";
            for (uint32_t m = 0; m < std::min (one.lockedMutexCount, ThreadActivity::kMaxMutexes); ++m)
                if (std::find (run.lockedMutexes.begin (), run.lockedMutexes.end (), one.lockedMutexes[m]) ==
                    run.lockedMutexes.end ())
                    run.lockedMutexes.push_back (one.lockedMutexes[m]);
            run.outputPoints += block.outputPoints ().size ();
            ++run.watchedBlocks;
        }
        run.otherThreadsMutexes = RealTime::stopRecordingOtherThreadsMutexes ();
    });
    processing.join ();
    return run;
}

void expectRealTimeSafe (const SteadyStateRun& run)
{
    EXPECT_EQ (run.allocations, 0u);
    EXPECT_EQ (run.releases, 0u);
    EXPECT_EQ (run.otherLocks, 0u);
    EXPECT_EQ (run.mutexLocks, 0u) << "a lock that can wait";
    // A block tries the pending table's mutex, which the unit's reporting
    // thread locks too, at most once, and only while reports are pending.
    EXPECT_GT (run.mutexTryLocks, 0u);
    EXPECT_LE (run.mutexTryLocks, run.watchedBlocks);
    ASSERT_EQ (run.lockedMutexes.size (), 1u);
    const void* pendingMutex = run.lockedMutexes[0];
    EXPECT_NE (std::find (run.otherThreadsMutexes.begin (), run.otherThreadsMutexes.end (), pendingMutex),
               run.otherThreadsMutexes.end ())
        << "the processing thread's mutex is not one the reporting side takes";
    // The unit's own changes were in flight and reached the host.
    EXPECT_GT (run.outputPoints, 0u);
}

TEST (ProcessorRealTime, TheReferenceInstrumentInSteadyState)
{
    PluginInstance instance (mpeClass ());
    ASSERT_EQ (instance.initialize (), kResultOk);
    auto controller = instance.query<Vst::IEditController> ();
    auto processor = instance.query<Vst::IAudioProcessor> ();
    ASSERT_TRUE (controller && processor);
    Vst::ParameterInfo first {};
    ASSERT_EQ (controller->getParameterInfo (0, first), kResultOk);
    ASSERT_EQ (utf8 (first.title), "Preset") << "the reference instrument did not load";
    // Unit parameters after the preset, for the blocks that flood the unit.
    std::vector<Vst::ParamID> floodIds;
    for (int32 index = 1; floodIds.size () < kFloodParameters && index < controller->getParameterCount (); ++index)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (index, info) == kResultOk && info.id != kCutoffId &&
            info.id != kPitchBendCh1Id && info.id != kPressureCh2Id)
            floodIds.push_back (info.id);
    }
    ASSERT_EQ (floodIds.size (), kFloodParameters);

    Vst::ProcessSetup setup {Vst::kRealtime, Vst::kSample32, kFrames, 48000.0};
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
    ASSERT_EQ (instance.component ()->setActive (true), kResultOk);
    const SteadyStateRun run = processInSteadyState (*processor, kCutoffId, floodIds);
    instance.component ()->setActive (false);
    expectRealTimeSafe (run);
}

TEST (ProcessorRealTime, AFakeUnitThatReportsWithoutPause)
{
    std::vector<Pelmora::FakeUnits::FakeParameter> parameters {
        {kCutoffId, "cutoff", "Cutoff", 20.f, 20000.f, 1000.f},
        {kPitchBendCh1Id, "bend", "Pitch Bend Ch1", 0.f, 16384.f, 8192.f},
        {kPressureCh2Id, "pressure", "Pressure Ch2", 0.f, 1.f, 0.f},
        {0x77, "reported", "Reported", 0.f, 1.f, 0.f},
    };
    std::vector<Vst::ParamID> floodIds;
    for (size_t p = 0; p < kFloodParameters; ++p)
    {
        floodIds.push_back (Vst::ParamID (0x200 + p));
        parameters.push_back ({floodIds.back (), "flood", "Flood", 0.f, 1.f, 0.f});
    }
    HostedProcessor host (fakeUnitWith (parameters));
    host.activate (kFrames);
    host.unit ()->startReporting (0x77);
    const SteadyStateRun run = processInSteadyState (*host.processor, kCutoffId, floodIds);
    host.unit ()->stopReporting ();
    expectRealTimeSafe (run);
}

} // namespace
} // namespace Pelmora::Test
