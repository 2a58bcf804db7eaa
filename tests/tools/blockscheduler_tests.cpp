// Block scheduling: every event exactly once, in the block holding its
// sample position, with an offset inside the block.
#include "rendersupport/blockscheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>

namespace Pelmora::render {
namespace {

MidiEvent eventAt (double time, uint16_t value = 0)
{
    MidiEvent event;
    event.timeSeconds = time;
    event.kind = MidiEventKind::controlChange;
    event.value = value;
    return event;
}

// Events that test block edges: exactly on block starts and one sample
// either side, half-sample times, several at one time, negative times, and
// random times; deliberately not sorted.
std::vector<MidiEvent> edgyEvents (double sampleRate, int blockSize)
{
    std::vector<MidiEvent> events;
    for (int block = 0; block < 6; ++block)
        for (int delta : {-1, 0, 1})
        {
            // Block 0 with delta -1 gives frames -1 and -0.5, times below zero that must land at
            // position 0.
            const double frame = block * blockSize + delta;
            events.push_back (eventAt (frame / sampleRate));
            events.push_back (eventAt ((frame + 0.5) / sampleRate));
        }
    for (int i = 0; i < 5; ++i)
        events.push_back (eventAt (3.0 * blockSize / sampleRate, static_cast<uint16_t> (i)));
    events.push_back (eventAt (-0.25));
    std::mt19937 random (static_cast<unsigned> (sampleRate) + static_cast<unsigned> (blockSize));
    std::uniform_real_distribution<double> time (0.0, 0.5);
    for (int i = 0; i < 300; ++i)
        events.push_back (eventAt (time (random)));
    // There are 42 events before the random ones (36 at edges, 5 at one time, 1 negative).
    // Shuffling from index 20 leaves the first 20 as added and mixes the rest with the random
    // times.
    std::shuffle (events.begin () + 20, events.end (), random);
    return events;
}

struct SchedulingCase
{
    double sampleRate;
    int blockSize;
};

// The sizes run from 1 frame, where each sample is a block of its own, to 8192 frames at 8000 Hz,
// where the first block lasts 1.024 s and spans all the random times.
const SchedulingCase kCases[] = {
    {44100.0, 512}, {48000.0, 1},  {48000.0, 7},   {96000.0, 333},   {22050.0, 4096},
    {44100.0, 127}, {88200.0, 64}, {8000.0, 8192}, {192000.0, 1000}, {11025.0, 3},
};

TEST (BlockSchedulerTest, DeliversEveryEventOnceAtItsOwnSamplePosition)
{
    for (const SchedulingCase& c : kCases)
    {
        SCOPED_TRACE (std::to_string (c.sampleRate) + " Hz, " + std::to_string (c.blockSize) + " frames");
        const std::vector<MidiEvent> events = edgyEvents (c.sampleRate, c.blockSize);
        BlockScheduler scheduler (events, c.sampleRate, c.blockSize);
        std::vector<ScheduledEvent> block;
        // With the promised maximum reserved, the pointer check below tests that promise: a block
        // with more events would have to grow the vector and move its storage.
        block.reserve (scheduler.maxEventsPerBlock ());
        const ScheduledEvent* storage = block.data ();

        // Keyed by the event's address, not its time, so the five events at one time count as
        // five.
        std::map<const MidiEvent*, int> deliveries;
        int64_t lastPosition = -1;
        for (int b = 0; !scheduler.allDelivered (); ++b)
        {
            // Ends the test if the scheduler never reports that it is done; the longest run
            // expected, 48000 Hz with 1 frame per block, needs about 24000 blocks.
            ASSERT_LT (b, 1000000) << "scheduler never finished";
            const int64_t start = scheduler.blockStartFrame ();
            ASSERT_EQ (start, int64_t {b} * c.blockSize);
            scheduler.nextBlock (c.blockSize, block);
            ASSERT_EQ (block.data (), storage) << "the block vector was reallocated";
            for (const ScheduledEvent& scheduled : block)
            {
                ASSERT_GE (scheduled.sampleOffset, 0);
                ASSERT_LT (scheduled.sampleOffset, c.blockSize);
                const int64_t position = start + scheduled.sampleOffset;
                EXPECT_EQ (position, samplePosition (scheduled.event->timeSeconds, c.sampleRate));
                EXPECT_GE (position, lastPosition) << "events out of order";
                lastPosition = position;
                ++deliveries[scheduled.event];
            }
        }
        // The size shows that no event is missing and the loop that none came twice; a total alone
        // would let a doubled event hide a lost one.
        EXPECT_EQ (deliveries.size (), events.size ());
        for (const auto& [event, count] : deliveries)
            EXPECT_EQ (count, 1);
        EXPECT_EQ (scheduler.eventsDelivered (), events.size ());
    }
}

// Blocks of varying length (as a host's last block, or a host that changes
// its block size) deliver the same positions as a fixed grid.
TEST (BlockSchedulerTest, VaryingBlockLengthsKeepEveryPosition)
{
    std::mt19937 random (7);
    for (const SchedulingCase& c : kCases)
    {
        SCOPED_TRACE (std::to_string (c.sampleRate) + " Hz, up to " + std::to_string (c.blockSize));
        const std::vector<MidiEvent> events = edgyEvents (c.sampleRate, c.blockSize);
        BlockScheduler scheduler (events, c.sampleRate, c.blockSize);
        std::vector<ScheduledEvent> block;
        // The blocks here can begin at any frame, so the reserved maximum must hold for a run of
        // frames from any start, not just for blocks on the grid.
        block.reserve (scheduler.maxEventsPerBlock ());
        const ScheduledEvent* storage = block.data ();
        size_t delivered = 0;
        // A length of 0 is drawn too: such a block must leave the start where it is, and an event
        // at offset 0 in it would fail the range check.
        std::uniform_int_distribution<int> length (0, c.blockSize);
        for (int b = 0; !scheduler.allDelivered (); ++b)
        {
            ASSERT_LT (b, 10000000);
            const int frames = length (random);
            const int64_t start = scheduler.blockStartFrame ();
            scheduler.nextBlock (frames, block);
            ASSERT_EQ (block.data (), storage);
            ASSERT_EQ (scheduler.blockStartFrame (), start + frames);
            for (const ScheduledEvent& scheduled : block)
            {
                ASSERT_LT (scheduled.sampleOffset, frames);
                ASSERT_EQ (start + scheduled.sampleOffset,
                           samplePosition (scheduled.event->timeSeconds, c.sampleRate));
            }
            delivered += block.size ();
        }
        EXPECT_EQ (delivered, events.size ());
    }
}

TEST (BlockSchedulerTest, MaxEventsPerBlockIsTheBusiestRunOfFrames)
{
    const double rate = 1000.0; // one millisecond per frame
    // Positions 0, 1, 9, 10, 11, 12, 30: the busiest 4 frames hold 9..12.
    std::vector<MidiEvent> events;
    for (double ms : {0.0, 1.0, 9.0, 10.0, 11.0, 12.0, 30.0})
        events.push_back (eventAt (ms / rate));
    // On the fixed grid, frames 8..11 hold three events and 12..15 hold one, so the expected 4 is
    // reached only by counting runs that start off the grid.
    EXPECT_EQ (BlockScheduler (events, rate, 4).maxEventsPerBlock (), 4u);
    EXPECT_EQ (BlockScheduler (events, rate, 3).maxEventsPerBlock (), 3u);
    EXPECT_EQ (BlockScheduler (events, rate, 1).maxEventsPerBlock (), 1u);
    // 31 frames are the fewest that reach from position 0 to 30; with 30, one end would be left
    // out and the answer would be 6.
    EXPECT_EQ (BlockScheduler (events, rate, 31).maxEventsPerBlock (), 7u);
    const std::vector<MidiEvent> none;
    EXPECT_EQ (BlockScheduler (none, rate, 64).maxEventsPerBlock (), 0u);
    // A block that straddles the grid, 9..12 here, is covered too.
    BlockScheduler scheduler (events, rate, 4);
    std::vector<ScheduledEvent> block;
    // 4 + 4 + 1 frames bring the start to 9, so the last block covers 9..12. The first block holds
    // positions 0 and 1, so a final size of 4 also shows that each call replaces the vector's
    // contents.
    scheduler.nextBlock (4, block);
    scheduler.nextBlock (4, block);
    scheduler.nextBlock (1, block);
    scheduler.nextBlock (4, block);
    EXPECT_EQ (block.size (), 4u);
}

TEST (BlockSchedulerTest, SamplePositionsRoundHalvesUpAndClampInvalidTimes)
{
    struct Case
    {
        double time, rate;
        int64_t position;
    };
    // Half a sample rounds up to 1, and 1.49 rounds down to 1. 10/3 has no exact binary form, yet
    // must give exactly 160000. A negative time, NaN and a rate of 0 give position 0.
    const Case cases[] = {
        {0.0, 48000.0, 0},
        {0.5 / 48000.0, 48000.0, 1},
        {1.49 / 48000.0, 48000.0, 1},
        {1.0, 44100.0, 44100},
        {10.0 / 3.0, 48000.0, 160000},
        {-1.0, 48000.0, 0},
        {std::numeric_limits<double>::quiet_NaN (), 48000.0, 0},
        {1.0, 0.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ (samplePosition (c.time, c.rate), c.position) << c.time << " s at " << c.rate;

    // Durations round up instead, so a started frame counts whole: 1.00001 s is 48000.48 frames
    // and gives 48001, where rounding to the nearest would give 48000.
    EXPECT_EQ (framesForDuration (1.0, 48000.0), 48000);
    EXPECT_EQ (framesForDuration (1.00001, 48000.0), 48001);
    EXPECT_EQ (framesForDuration (-2.0, 48000.0), 0);
}

} // namespace
} // namespace Pelmora::render
