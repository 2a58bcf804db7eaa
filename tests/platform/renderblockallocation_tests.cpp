// The render block and the two scheduling blocks never allocate: this test
// binary counts every operator new (the allocation hooks).
#include "recordingunit.h"

#include "allocationhooks.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace Pelmora::platform::tests {
namespace {

// The program's operator new calls since construction.
class AllocationCount
{
public:
    // Takes the count at construction as the baseline, so whatever a test must allocate for itself
    // has to be set up before the counter is built.
    AllocationCount () : start (Pelmora::Test::Allocations::allocationCount ()) {}
    long count () const { return long (Pelmora::Test::Allocations::allocationCount () - start); }

private:
    uint64_t start;
};

// Guards the zero counts expected below: hooks that saw nothing would let those tests pass without
// proving anything.
TEST (RenderBlockAllocation, CounterSeesAllocations)
{
    static int* volatile probe = nullptr; // keeps the pair from being optimised away
    AllocationCount counter;
    probe = new int (1);
    delete probe;
    EXPECT_EQ (counter.count (), 1);
}

TEST (RenderBlockAllocation, RenderingAndSchedulingAllocateNothing)
{
    const auto unit = RecordingUnit::make ();
    unit->setMaximumFramesToRender (1024);
    ASSERT_TRUE (unit->allocateRenderResourcesAndReturnError (nullptr));
    const AURenderBlock render = unit->renderBlock ();
    const AUScheduleParameterBlock scheduleParameter = unit->scheduleParameterBlock ();
    const AUScheduleMIDIEventBlock scheduleMIDI = unit->scheduleMIDIEventBlock ();
    // The output buffers and the three blocks are obtained before the counter starts, so their own
    // allocations stay out of the measurement.
    StereoOutput output (1024);
    const uint8_t noteOn[] = {0x90, 60, 100};
    const uint8_t tooLong[] = {0xF0, 1, 2, 3, 0xF7};

    AllocationCount counter;
    for (int block = 0; block < 8; ++block)
    {
        // The blocks follow each other without gaps, at 0, 1024, 2048 and so on. The event offsets
        // below run up to 2047, twice the block length: i = 1 gives 7919 % 2048 = 1775, which
        // belongs to the next block, and every third event is a ramp of 16 frames.
        const AUEventSampleTime start = AUEventSampleTime {block} * 1024;
        // Out of order, some for later blocks, some late, a full queue.
        for (int i = 0; i < 5000; ++i)
            scheduleParameter (start + static_cast<AUEventSampleTime> ((i * 7919) % 2048), i % 3 ? 0 : 16,
                               static_cast<AUParameterAddress> (i), 0.5f);
        scheduleMIDI (start + 5, 0, 3, noteOn);
        scheduleMIDI (3, 0, 3, noteOn);
        // Five bytes are more than the three a message may have, so this goes through the refusing
        // path.
        scheduleMIDI (start, 0, 5, tooLong);
        scheduleParameter (AUEventSampleTimeImmediate + 9, 0, 1, 0.f);
        EXPECT_EQ (renderAt (render, static_cast<double> (start), 1024, output), noErr);
    }
    // 4096 frames exceed the maximum of 1024 set above. The refused call must not reach the unit,
    // which is why renderCalls stays at 8.
    EXPECT_EQ (renderAt (render, 0.0, 4096, output), kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ (counter.count (), 0);
    EXPECT_EQ (unit->record->renderCalls, 8);
    // More events than the queue holds at once, so it was emptied and filled again while counting.
    EXPECT_GT (unit->record->events.size (), 4096u);
}

TEST (RenderBlockAllocation, RefusingBlocksAllocateNothing)
{
    auto unit = RecordingUnit::make ();
    // The blocks are taken before any render resources are allocated, and all three must still be
    // callable.
    const AURenderBlock render = unit->renderBlock ();
    const AUScheduleParameterBlock scheduleParameter = unit->scheduleParameterBlock ();
    const AUScheduleMIDIEventBlock scheduleMIDI = unit->scheduleMIDIEventBlock ();
    StereoOutput output (64);
    const uint8_t noteOn[] = {0x90, 60, 100};
    {
        AllocationCount counter;
        scheduleParameter (0, 0, 1, 0.f);
        scheduleMIDI (0, 0, 3, noteOn);
        EXPECT_EQ (renderAt (render, 0.0, 64, output), kAudioUnitErr_Uninitialized);
        EXPECT_EQ (counter.count (), 0);
    }
    // Gives up the test's reference to the unit while its blocks are kept. Calling them afterwards
    // must give the same refusal, again without allocating. The new counter starts after the
    // reset, so the release itself is not measured.
    unit.reset ();
    AllocationCount counter;
    scheduleParameter (0, 0, 1, 0.f);
    scheduleMIDI (0, 0, 3, noteOn);
    EXPECT_EQ (renderAt (render, 0.0, 64, output), kAudioUnitErr_Uninitialized);
    EXPECT_EQ (counter.count (), 0);
}

} // namespace
} // namespace Pelmora::platform::tests
