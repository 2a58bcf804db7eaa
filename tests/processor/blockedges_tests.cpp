// What the unit gets when the host sends legal but unusual blocks: calls
// without samples, offsets outside the block, long offline blocks and
// blocks with more points than the unit takes for one render. The unit's
// event queue (the platform's) holds 4096 events and drops the newest when
// full, so anything that lets events pile up there costs notes.

#include "support/hostedprocessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace Pelmora::Test {
namespace {

using namespace Steinberg;
using Pelmora::FakeUnits::FakeParameter;
using Pelmora::FakeUnits::RecordedEvent;

constexpr Vst::ParamID kTen = 0x31;           // range 0 ... 10
constexpr Vst::ParamID kSustain = 0x10000040; // controller 64, channel 1

class BlockEdges : public ::testing::Test
{
protected:
    BlockEdges () { host.activate (kMaxFrames); }

    static constexpr int32 kMaxFrames = 8192;
    HostedProcessor host {fakeUnitWith ({{kTen, "ten", "Ten", 0.f, 10.f, 0.f}})};
};

size_t notesIn (const std::vector<RecordedEvent>& events)
{
    return size_t (std::count_if (events.begin (), events.end (), [] (const RecordedEvent& event) {
        return event.type == platform::AURenderEventMIDI && (event.bytes[0] & 0xF0) == 0x90;
    }));
}

// 5000 calls without samples, one point each: the unit gets the last value
// once, at the start of the next rendered block, and a note in that block
// still reaches it.
TEST_F (BlockEdges, PointsOfCallsWithoutSamplesCoalesceIntoTheNextRender)
{
    ProcessBlock flush (0);
    for (int call = 1; call <= 5000; ++call)
    {
        flush.clear ();
        flush.addPoint (kTen, 0, call / 5000.0);
        flush.addPoint (kSustain, 0, (call % 2) ? 1.0 : 0.0);
        host.process (flush);
    }
    ProcessBlock block (64);
    block.addNoteOn (0, 60, 1.f, 10);
    host.process (block);
    const auto events = eventsOfLastRender (*host.unit ());
    ASSERT_EQ (events.size (), 3u);
    EXPECT_EQ (events[0].type, platform::AURenderEventParameter);
    EXPECT_EQ (events[0].value, 10.f);
    EXPECT_EQ (events[0].sampleTime, 0);
    EXPECT_EQ (events[1].bytes, (std::array<uint8_t, 3> {0xB0, 0x40, 0x00}));
    EXPECT_EQ (events[1].sampleTime, 0);
    EXPECT_EQ (events[2].bytes[0], 0x90);
    EXPECT_EQ (events[2].sampleTime, 10);
}

// A call without samples that carries a note hands the values waiting so
// far to the unit first, so the note still follows them.
TEST_F (BlockEdges, ANoteInACallWithoutSamplesFollowsTheValuesBeforeIt)
{
    ProcessBlock flush (0);
    flush.addPoint (kTen, 0, 0.2);
    host.process (flush);
    flush.clear ();
    flush.addPoint (kTen, 0, 0.3);
    flush.addNoteOn (0, 61, 1.f, 0);
    host.process (flush);
    flush.clear ();
    flush.addPoint (kTen, 0, 0.4);
    host.process (flush);

    ProcessBlock block (64);
    host.process (block);
    const auto events = eventsOfLastRender (*host.unit ());
    ASSERT_EQ (events.size (), 3u);
    EXPECT_EQ (events[0].type, platform::AURenderEventParameter);
    EXPECT_FLOAT_EQ (events[0].value, 3.f);
    EXPECT_EQ (events[1].bytes[0], 0x90);
    EXPECT_EQ (events[2].type, platform::AURenderEventParameter);
    EXPECT_FLOAT_EQ (events[2].value, 4.f);
}

// Values still waiting when the host deactivates take effect at once.
TEST_F (BlockEdges, ValuesWaitingAtDeactivationReachTheUnitAtOnce)
{
    ProcessBlock flush (0);
    flush.addPoint (kTen, 0, 0.5);
    host.process (flush);
    ASSERT_EQ (host.instance.component ()->setActive (false), kResultOk);
    EXPECT_EQ (host.unit ()->parameterTree ()->parameterWithAddress (kTen)->value (), 5.f);
}

struct OffsetCase
{
    const char* what;
    int32 offset;
    int32 expectedFrame;
};

// Block of 64 frames, the unit's time one block of 64 in.
const OffsetCase kOffsetCases[] = {
    {"negative", -5, 0},
    {"most negative", std::numeric_limits<int32>::min (), 0},
    {"inside", 17, 17},
    {"last frame", 63, 63},
    {"at the frame count", 64, 63},
    {"past the block", 100, 63},
    {"largest", std::numeric_limits<int32>::max (), 63},
};

// Points, controller points and notes alike land inside the block.
TEST_F (BlockEdges, EveryOffsetIsClampedIntoTheBlock)
{
    ProcessBlock block (64);
    host.process (block);
    for (const auto& c : kOffsetCases)
    {
        block.clear ();
        block.addPoint (kTen, c.offset, 0.5);
        block.addPoint (kSustain, c.offset, 1.0);
        block.addNoteOn (0, 60, 1.f, c.offset);
        const auto blockStart = platform::AUEventSampleTime (host.unit ()->recording ().renderCount () * 64);
        host.process (block);
        const auto events = eventsOfLastRender (*host.unit ());
        ASSERT_EQ (events.size (), 3u) << c.what;
        for (const auto& event : events)
            EXPECT_EQ (event.sampleTime, blockStart + c.expectedFrame) << c.what;
        EXPECT_EQ (events[0].type, platform::AURenderEventParameter) << c.what;
        EXPECT_EQ (events[1].bytes[0], 0xB0) << c.what;
        EXPECT_EQ (events[2].bytes[0], 0x90) << c.what;
    }
}

// Points far outside the block, block after block, leave nothing waiting in
// the unit: a note after them arrives.
TEST_F (BlockEdges, FarOffsetsLeaveNothingBehindInTheUnit)
{
    ProcessBlock block (64);
    for (int i = 0; i < 5000; ++i)
    {
        block.clear ();
        block.addPoint (kTen, std::numeric_limits<int32>::max (), 0.5);
        host.process (block);
    }
    block.clear ();
    block.addNoteOn (0, 60, 1.f, 3);
    host.unit ()->clearRecording ();
    host.process (block);
    EXPECT_EQ (notesIn (eventsOfLastRender (*host.unit ())), 1u);
}

// An offline block of 8192 frames, after a first block: notes, controller
// points and parameter points land at their exact frames, in the order given.
TEST_F (BlockEdges, LongBlocksPlaceEveryEventAtItsFrame)
{
    ProcessBlock first (kMaxFrames);
    host.process (first);
    ProcessBlock block (kMaxFrames);
    const int32 offsets[] = {0, 4095, 4096, 5000, 8191};
    for (const int32 offset : offsets)
    {
        block.addPoint (kTen, offset, offset / 8191.0);
        block.addNoteOn (0, int16 (offset % 100), 1.f, offset);
        block.addNoteOff (0, int16 (offset % 100), 0.f, offset);
    }
    host.process (block);
    const auto events = eventsOfLastRender (*host.unit ());
    ASSERT_EQ (events.size (), 15u);
    for (size_t i = 0; i < 5; ++i)
    {
        const auto time = platform::AUEventSampleTime {kMaxFrames} + offsets[i];
        EXPECT_EQ (events[3 * i].type, platform::AURenderEventParameter);
        EXPECT_EQ (events[3 * i].sampleTime, time);
        EXPECT_EQ (events[3 * i + 1].bytes[0], 0x90) << "note-on before note-off at " << offsets[i];
        EXPECT_EQ (events[3 * i + 1].sampleTime, time);
        EXPECT_EQ (events[3 * i + 2].bytes[0], 0x80);
        EXPECT_EQ (events[3 * i + 2].sampleTime, time);
    }
}

// A block with 10,000 points on 50 parameters and 16 notes: more than the
// unit takes for one render (4096 events). Every note arrives; the queues
// share the rest evenly, each with its last point, so every parameter ends
// the block at its last value, at that point's offset.
TEST (BlockEdgesFlood, ABlockWithMorePointsThanTheUnitTakesKeepsEveryNote)
{
    constexpr int kParameters = 50;
    constexpr int kPointsPerParameter = 200;
    std::vector<FakeParameter> parameters;
    parameters.reserve (kParameters);
    for (int p = 0; p < kParameters; ++p)
        parameters.push_back ({uint64_t (0x100 + p), "p", "P", 0.f, 1000.f, 0.f});
    HostedProcessor host (fakeUnitWith (parameters));
    host.activate (512);
    ProcessBlock block (512);
    for (int p = 0; p < kParameters; ++p)
        for (int point = 0; point < kPointsPerParameter; ++point)
            block.addPoint (Vst::ParamID (0x100 + p), point * 2, (point + 1) / 1000.0);
    for (int16 note = 0; note < 16; ++note)
        block.addNoteOn (note, int16 (60 + note), 1.f, note * 30);
    host.process (block);

    const auto events = eventsOfLastRender (*host.unit ());
    EXPECT_EQ (host.unit ()->recording ().lastRender ().eventCount, events.size ()) << "all events kept";
    EXPECT_LE (events.size (), 4096u);
    EXPECT_EQ (notesIn (events), 16u);
    std::vector<std::vector<RecordedEvent>> byParameter (kParameters);
    for (const auto& value : unitValuesOfLastRender (*host.unit ()))
    {
        ASSERT_GE (value.address, 0x100u);
        ASSERT_LT (value.address, 0x100u + kParameters);
        byParameter[value.address - 0x100].push_back (value);
    }
    for (size_t p = 0; p < kParameters; ++p)
    {
        ASSERT_FALSE (byParameter[p].empty ()) << p;
        EXPECT_FLOAT_EQ (byParameter[p].back ().value, float (kPointsPerParameter)) << p;
        EXPECT_EQ (byParameter[p].back ().sampleTime, (kPointsPerParameter - 1) * 2) << p;
    }
    // The room left by the notes, 4080 events, shared evenly: 81 or 82
    // points for every queue, all of them used.
    size_t sent = 0;
    for (const auto& values : byParameter)
    {
        EXPECT_GE (values.size (), 81u);
        EXPECT_LE (values.size (), 82u);
        sent += values.size ();
    }
    EXPECT_EQ (sent, 4096u - 16u);
}

// Below the unit's limit nothing is thinned: 222 points and 16 notes in a
// block of 64 frames all arrive.
TEST (BlockEdgesFlood, ABlockWithinTheLimitKeepsEveryPoint)
{
    std::vector<FakeParameter> parameters;
    parameters.reserve (74);
    for (int p = 0; p < 74; ++p)
        parameters.push_back ({uint64_t (0x100 + p), "p", "P", 0.f, 1.f, 0.f});
    HostedProcessor host (fakeUnitWith (parameters));
    host.activate (64);
    ProcessBlock block (64);
    for (int p = 0; p < 74; ++p)
        for (int point = 0; point < 3; ++point)
            block.addPoint (Vst::ParamID (0x100 + p), point * 20, 0.25 * point);
    for (int16 note = 0; note < 16; ++note)
        block.addNoteOn (note, 60, 1.f, note * 4);
    host.process (block);
    const auto events = eventsOfLastRender (*host.unit ());
    EXPECT_EQ (notesIn (events), 16u);
    EXPECT_EQ (unitValuesOfLastRender (*host.unit ()).size (), 222u);
}

} // namespace
} // namespace Pelmora::Test
