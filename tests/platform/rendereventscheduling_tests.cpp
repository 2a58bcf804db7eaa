// Events scheduled into an AUAudioUnit and how the render block hands them
// to the unit's internal render block.
#include "recordingunit.h"

#include <gtest/gtest.h>

#include <optional>

namespace Pelmora::platform::tests {
namespace {

constexpr AUAudioFrameCount kBlockFrames = 512;
// Lies well beyond kBlockFrames, so a small time such as 32 can be told apart as an offset into
// the block and not as an absolute time inside it.
constexpr AUEventSampleTime kLaterBlockStart = 4096;
// Has to match the capacity of the unit's event queue: the tests below fill it exactly and expect
// the next event to be dropped.
constexpr uint32_t kQueueCapacity = 4096;

// Gives each test a fresh unit that is ready to render. Tests schedule through the two scheduling
// blocks, then call renderBlockAt, which pulls one block and reads back from the shared record
// what the unit's internal render block was handed.
class RenderEvents : public testing::Test
{
protected:
    void SetUp () override
    {
        // Set before the resources are allocated, as AUAudioUnit requires. The value is larger
        // than kBlockFrames because one test renders 4096 frames at once.
        unit->setMaximumFramesToRender (4096);
        ASSERT_TRUE (unit->allocateRenderResourcesAndReturnError (nullptr));
        render = unit->renderBlock ();
        scheduleParameter = unit->scheduleParameterBlock ();
        scheduleMIDI = unit->scheduleMIDIEventBlock ();
        // A fatal failure here keeps the test body from running and calling a null block.
        ASSERT_TRUE (render && scheduleParameter && scheduleMIDI);
    }

    // Renders one block and answers the events the unit got in it.
    std::vector<RecordedEvent> renderBlockAt (AUEventSampleTime start, AUAudioFrameCount frames = kBlockFrames)
    {
        StereoOutput output (frames);
        EXPECT_EQ (renderAt (render, static_cast<double> (start), frames, output), noErr);
        // Calls are numbered from zero, so the latest one is renderCalls - 1. Events of earlier
        // blocks are left out, which lets a test check block by block.
        return record->eventsOfCall (record->renderCalls - 1);
    }

    void scheduleNote (AUEventSampleTime time, uint8_t pitch)
    {
        const uint8_t bytes[] = {0x90, pitch, 100};
        scheduleMIDI (time, 0, 3, bytes);
    }

    // Must stay declared before record, whose initialiser reads it.
    StrongRef<RecordingUnit> unit {RecordingUnit::make ()};
    std::shared_ptr<RenderRecord> record {unit->record};
    AURenderBlock render;
    AUScheduleParameterBlock scheduleParameter;
    AUScheduleMIDIEventBlock scheduleMIDI;
};

// The rule behind the cases, for a block of 512 frames at 4096: times 4096 to 4607 are absolute
// and land at time - 4096; times 0 to 511 are offsets, so 32 lands at frame 32; other earlier
// times, such as 1000 or -5, are late and land at frame 0; 4608 and later wait.
// AUEventSampleTimeImmediate plus 0 to 4095 counts from the block start, so + 40 lands at frame 40
// and + 515 waits.
TEST_F (RenderEvents, EventTimesArePlacedByTheirKind)
{
    // Each case: one parameter event scheduled before a block; the frame
    // where it lands, or nothing when it waits for a later block.
    const struct
    {
        const char* name;
        AUEventSampleTime blockStart;
        AUEventSampleTime time;
        std::optional<int64_t> frame;
    } cases[] = {
        {"absolute, first frame", kLaterBlockStart, kLaterBlockStart, 0},
        {"absolute, inside", kLaterBlockStart, kLaterBlockStart + 17, 17},
        {"absolute, last frame", kLaterBlockStart, kLaterBlockStart + kBlockFrames - 1, kBlockFrames - 1},
        {"block offset of a host", kLaterBlockStart, 32, 32},
        {"block offset, last frame", kLaterBlockStart, kBlockFrames - 1, kBlockFrames - 1},
        {"offset in the very first block", 0, 32, 32},
        {"late", kLaterBlockStart, 1000, 0},
        {"late by one frame", kLaterBlockStart, kLaterBlockStart - 1, 0},
        {"negative", kLaterBlockStart, -5, 0},
        {"immediate", kLaterBlockStart, AUEventSampleTimeImmediate, 0},
        {"immediate with offset", kLaterBlockStart, AUEventSampleTimeImmediate + 40, 40},
        {"future, right after the block", kLaterBlockStart, kLaterBlockStart + kBlockFrames, std::nullopt},
        {"future, far", kLaterBlockStart, kLaterBlockStart * 10, std::nullopt},
        {"immediate beyond the block", kLaterBlockStart, AUEventSampleTimeImmediate + kBlockFrames + 3, std::nullopt},
        {"immediate at its largest offset", 0, AUEventSampleTimeImmediate + 4095, std::nullopt},
        {"immediate offset of 4096 is late", kLaterBlockStart, AUEventSampleTimeImmediate + 4096, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The blocks fetched in SetUp are not fetched again, so they must keep working across this
        // deallocation and reallocation.
        unit->deallocateRenderResources (); // empties the queue
        ASSERT_TRUE (unit->allocateRenderResourcesAndReturnError (nullptr));
        scheduleParameter (c.time, 0, 9, 0.75f);
        const auto events = renderBlockAt (c.blockStart);
        // Asks whether a frame is expected at all, not whether it is nonzero: frame 0 is a valid
        // landing place.
        if (c.frame)
        {
            // Fatal, since events[0] is read next. A failure ends the whole test, so the remaining
            // cases do not run.
            ASSERT_EQ (events.size (), 1u);
            EXPECT_EQ (events[0].frame (), *c.frame);
            EXPECT_EQ (events[0].sampleTime, c.blockStart + *c.frame) << "events carry absolute times";
            EXPECT_EQ (events[0].address, 9u);
            EXPECT_EQ (events[0].value, 0.75f);
        }
        else
        {
            EXPECT_TRUE (events.empty ());
        }
    }
}

TEST_F (RenderEvents, ParameterEventsKeepAddressValueAndRamp)
{
    // The ramp duration alone picks the event type: 0 gives a plain parameter event, 64 a ramp
    // that carries its duration.
    scheduleParameter (kLaterBlockStart + 3, 0, 0x9007, 8192.0f);
    scheduleParameter (kLaterBlockStart + 4, 64, 12, -1.5f);
    const auto events = renderBlockAt (kLaterBlockStart);
    ASSERT_EQ (events.size (), 2u);
    EXPECT_EQ (events[0].type, AURenderEventParameter);
    EXPECT_EQ (events[0].address, 0x9007u);
    EXPECT_EQ (events[0].value, 8192.0f);
    EXPECT_EQ (events[0].rampDuration, 0u);
    EXPECT_EQ (events[1].type, AURenderEventParameterRamp);
    EXPECT_EQ (events[1].address, 12u);
    EXPECT_EQ (events[1].value, -1.5f);
    EXPECT_EQ (events[1].rampDuration, 64u);
}

TEST_F (RenderEvents, MIDIAtABlockOffsetLandsAtThatFrameOfALaterBlock)
{
    // Rendering at 0 first makes the block at 4096 a later one. Time 32 has then passed as an
    // absolute time, yet it must still land at frame 32, sample time 4128.
    renderBlockAt (0);
    uint8_t bytes[] = {0x91, 64, 99};
    scheduleMIDI (32, 2, 3, bytes);
    bytes[1] = 0; // the block copied the message
    const auto events = renderBlockAt (kLaterBlockStart);
    ASSERT_EQ (events.size (), 1u);
    EXPECT_EQ (events[0].type, AURenderEventMIDI);
    EXPECT_EQ (events[0].frame (), 32);
    EXPECT_EQ (events[0].sampleTime, kLaterBlockStart + 32);
    EXPECT_EQ (events[0].length, 3u);
    EXPECT_EQ (events[0].cable, 2u);
    EXPECT_EQ (events[0].bytes, (std::array<uint8_t, 3> {0x91, 64, 99}));
}

TEST_F (RenderEvents, MIDIMessagesOfOneToThreeBytesPassAndOthersAreDropped)
{
    // Four bytes long, so that even the call with length 4 names only bytes that exist. Each call
    // has its own time from 1 to 6, which shows by frame which messages came through.
    const uint8_t bytes[] = {0xF8, 0x00, 0x00, 0x00};
    scheduleMIDI (1, 0, 1, bytes);
    scheduleMIDI (2, 0, 2, bytes);
    scheduleMIDI (3, 0, 0, bytes);
    scheduleMIDI (4, 0, -1, bytes);
    scheduleMIDI (5, 0, 4, bytes);
    scheduleMIDI (6, 0, 3, nullptr);
    const auto events = renderBlockAt (0);
    ASSERT_EQ (events.size (), 2u);
    EXPECT_EQ (events[0].length, 1u);
    EXPECT_EQ (events[0].frame (), 1);
    EXPECT_EQ (events[1].length, 2u);
    EXPECT_EQ (events[1].frame (), 2);
}

TEST_F (RenderEvents, FutureEventsWaitForTheirBlock)
{
    // Sample time 4696, which is frame 88 of the second block, starting at 4608. The note below is
    // at 5120, the first frame of the third block, and so just outside the second.
    scheduleParameter (kLaterBlockStart + kBlockFrames + 88, 0, 1, 1.0f);
    scheduleNote (kLaterBlockStart + AUEventSampleTime {2} * kBlockFrames, 60);
    EXPECT_TRUE (renderBlockAt (kLaterBlockStart).empty ());

    const auto second = renderBlockAt (kLaterBlockStart + kBlockFrames);
    ASSERT_EQ (second.size (), 1u);
    EXPECT_EQ (second[0].type, AURenderEventParameter);
    EXPECT_EQ (second[0].frame (), 88);

    const auto third = renderBlockAt (kLaterBlockStart + AUEventSampleTime {2} * kBlockFrames);
    ASSERT_EQ (third.size (), 1u);
    EXPECT_EQ (third[0].type, AURenderEventMIDI);
    EXPECT_EQ (third[0].frame (), 0);
    EXPECT_TRUE (renderBlockAt (kLaterBlockStart + AUEventSampleTime {3} * kBlockFrames).empty ())
        << "an event is handed out once";
}

TEST_F (RenderEvents, EventsComeInTimeOrderAndInSchedulingOrderForEqualTimes)
{
    const AUEventSampleTime start = kLaterBlockStart;
    // The pitch or address numbers the events 1 to 8 in scheduling order, so one number identifies
    // an event of either kind in the result.
    scheduleNote (start + 300, 1);
    scheduleParameter (start + 100, 0, 2, 0.f);
    scheduleNote (100, 3);                                     // block offset 100: same frame, scheduled later
    scheduleParameter (start + 300, 0, 4, 0.f);                // same frame as the first note
    scheduleNote (start - 2000, 5);                            // late: frame 0
    scheduleParameter (AUEventSampleTimeImmediate, 0, 6, 0.f); // frame 0, after the late note
    scheduleNote (start + 511, 7);
    scheduleParameter (start + 100, 0, 8, 0.f);

    const auto events = renderBlockAt (start);
    // Sorting goes by the resolved frame, not by the time passed in: event 3 was given time 100
    // and event 2 time 4196, but both land at frame 100 and keep their scheduling order. Notes and
    // parameters share that one order.
    const std::vector<std::pair<int64_t, unsigned>> expected {{0, 5},   {0, 6},   {100, 2}, {100, 3},
                                                              {100, 8}, {300, 1}, {300, 4}, {511, 7}};
    std::vector<std::pair<int64_t, unsigned>> seen;
    seen.reserve (events.size ());
    for (const auto& event : events)
        seen.emplace_back (event.frame (),
                           event.type == AURenderEventMIDI ? event.bytes[1] : static_cast<unsigned> (event.address));
    EXPECT_EQ (seen, expected);
}

TEST_F (RenderEvents, FullQueueDropsFurtherEvents)
{
    // The times wrap around every 512 events, so the 500 surplus events fall on the same frames as
    // earlier ones. A queue that preferred early times to early scheduling would let addresses
    // from 4096 up through.
    constexpr uint32_t kScheduled = kQueueCapacity + 500;
    for (uint32_t i = 0; i < kScheduled; ++i)
        scheduleParameter (i % kBlockFrames, 0, i, 0.f);
    const auto events = renderBlockAt (0);
    ASSERT_EQ (events.size (), kQueueCapacity);
    // The first events scheduled are the ones kept.
    for (const auto& event : events)
        EXPECT_LT (event.address, kQueueCapacity);

    // Taking the events made room again.
    scheduleParameter (kBlockFrames + 1, 0, 77, 0.f);
    // Time 513 is past the offset range of a 512 frame block, so it counts as absolute and lands
    // at frame 1 here.
    const auto next = renderBlockAt (kBlockFrames);
    ASSERT_EQ (next.size (), 1u);
    EXPECT_EQ (next[0].address, 77u);
}

TEST_F (RenderEvents, WaitingEventsFillTheQueueUntilTheirBlockComes)
{
    // Times 409600 to 413695, one event per frame, fill the queue with events that the block at 0
    // cannot take.
    for (uint32_t i = 0; i < kQueueCapacity; ++i)
        scheduleParameter (kLaterBlockStart * 100 + i, 0, i, 0.f);
    scheduleParameter (10, 0, 99999, 0.f); // no room left
    // Time 10 would land in this block had it been accepted, so the empty result shows that
    // waiting events hold their places in the queue.
    EXPECT_TRUE (renderBlockAt (0).empty ());
    // A single block of 4096 frames spans all the waiting times and must deliver every one of
    // them.
    EXPECT_EQ (renderBlockAt (kLaterBlockStart * 100, 4096).size (), kQueueCapacity);
}

TEST_F (RenderEvents, BlockWithoutFramesLeavesEveryEventWaiting)
{
    // Time 1096 is late for the block at 4096. Together with the exact and the immediate event,
    // this covers three ways to land at frame 0.
    scheduleParameter (kLaterBlockStart - 3000, 0, 1, 0.f); // late
    scheduleNote (kLaterBlockStart, 60);
    scheduleParameter (AUEventSampleTimeImmediate, 0, 2, 0.f);
    // With no frames there is no frame 0 to put even late or immediate events on, so they must
    // stay queued and not be lost.
    EXPECT_TRUE (renderBlockAt (kLaterBlockStart, 0).empty ());
    const auto events = renderBlockAt (kLaterBlockStart);
    ASSERT_EQ (events.size (), 3u);
    for (const auto& event : events)
        EXPECT_EQ (event.frame (), 0);
}

TEST_F (RenderEvents, BlockWithoutEventsGetsNoList)
{
    const auto events = renderBlockAt (0);
    EXPECT_TRUE (events.empty ());
    // The unit is still asked to render when there is nothing to hand over.
    EXPECT_EQ (record->renderCalls, 1);
}

} // namespace
} // namespace Pelmora::platform::tests
