// The block translator against a sink that records what reaches it, without
// the bundle: the event budget and how the queues share it, the values that
// wait from calls without samples, offsets clamped into the block and the
// marks of the parameters the host set. The SDK's own host-side lists carry
// the input, as a host's would.

#include "processor/blocktranslator.h"

#include "common/unitprofile.h"

#include "public.sdk/source/vst/hosting/eventlist.h"
#include "public.sdk/source/vst/hosting/parameterchanges.h"

#include "unitparameterinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace Pelmora {
namespace {

using namespace Steinberg;

constexpr int32_t kEventsPerRender = UnitProfile::kEventsPerRender;

// Unit parameters of the map: two from 0 to 1000, one around zero.
constexpr Vst::ParamID kA = 0x100;
constexpr Vst::ParamID kB = 0x101;
constexpr Vst::ParamID kBipolar = 0x102;
// Sustain on channel 2, a controller parameter.
constexpr Vst::ParamID kSustainCh2 = 0x10000140;
constexpr Vst::ParamID kUnknown = 0x555;

struct SinkEvent
{
    bool midi {false};
    uint64_t address {0};
    int32_t offset {0};
    float value {0.f};
    std::array<uint8_t, 3> bytes {};
    bool throughLane {false};
};

// Records what reaches it; while `rendering`, it offers a lane (as a unit
// with render resources does) that records too, its block starting at
// kLaneStart.
class RecordingSink final : public UnitEventSink
{
public:
    static constexpr int64_t kLaneStart = 1'000'000;

    ScheduleStatus scheduleParameter (uint64_t address, int32_t offset, float value) override
    {
        events.push_back ({false, address, offset, value, {}, false});
        return ScheduleStatus::queued;
    }
    ParameterLane parameterLane () noexcept override
    {
        if (!rendering)
            return {};
        auto record = [] (void* sink, int64_t eventTime, uint64_t address, float value) {
            static_cast<RecordingSink*> (sink)->events.push_back (
                {false, address, int32_t (eventTime - kLaneStart), value, {}, true});
            return true;
        };
        return {record, this, kLaneStart};
    }
    ScheduleStatus scheduleMIDI (const uint8_t* bytes, int32_t length, int32_t offset) override
    {
        EXPECT_EQ (length, 3);
        events.push_back ({true, 0, offset, 0.f, {bytes[0], bytes[1], bytes[2]}});
        return ScheduleStatus::queued;
    }

    std::vector<SinkEvent> valuesOf (uint64_t address) const
    {
        std::vector<SinkEvent> found;
        for (const SinkEvent& event : events)
            if (!event.midi && event.address == address)
                found.push_back (event);
        return found;
    }
    std::vector<SinkEvent> messagesWithStatus (uint8_t status) const
    {
        std::vector<SinkEvent> found;
        for (const SinkEvent& event : events)
            if (event.midi && (event.bytes[0] & 0xF0) == status)
                found.push_back (event);
        return found;
    }

    std::vector<SinkEvent> events;
    bool rendering {true};
};

// One call's input, as the host builds it.
struct Call
{
    Vst::ParameterChanges changes {64};
    Vst::EventList events {kEventsPerRender + 64};

    void addPoint (Vst::ParamID id, int32 offset, double value)
    {
        int32 index = 0;
        if (Vst::IParamValueQueue* queue = changes.addParameterData (id, index))
            queue->addPoint (offset, value, index);
    }
    // `count` points spread over the block, the last one at value 1.
    void addRamp (Vst::ParamID id, int32 count)
    {
        for (int32 point = 0; point < count; ++point)
            addPoint (id, point, double (point + 1) / count);
    }
    void addNotes (int32 count, int32 offset = 0)
    {
        for (int32 i = 0; i < count; ++i)
        {
            Vst::Event event {};
            event.type = Vst::Event::kNoteOnEvent;
            event.sampleOffset = offset;
            event.noteOn = {int16 (i % 16), int16 (i % 128), 0.f, 1.f, 0, -1};
            events.addEvent (event);
        }
    }
    void addPolyPressure (int32 count)
    {
        for (int32 i = 0; i < count; ++i)
        {
            Vst::Event event {};
            event.type = Vst::Event::kPolyPressureEvent;
            event.polyPressure = {0, 60, 0.5f, -1};
            events.addEvent (event);
        }
    }
};

class Translator : public ::testing::Test
{
protected:
    Translator ()
    {
        map.add (unitParameter (kA, 0.f, 1000.f));
        map.add (unitParameter (kB, 0.f, 1000.f));
        map.add (unitParameter (kBipolar, -1.f, 1.f));
        map.seal ();
        translator.prepare (map, controllerValues);
    }

    uint32_t entryOf (Vst::ParamID id) const { return map.indexOf (id); }

    ParameterMap map;
    ControllerValues controllerValues;
    BlockTranslator translator;
    RecordingSink sink;
};

// --- the event budget --------------------------------------------------------

struct BudgetCase
{
    const char* what;
    std::vector<int32_t> pointsA; // per queue, on A, then B, then sustain
    int32_t notes;
    int32_t otherEvents; // polyphonic pressure: not sent, so not counted
    std::vector<int32_t> expectedSent;
};

const BudgetCase kBudgetCases[] = {
    {"everything fits", {10, 20, 30}, 16, 0, {10, 20, 30}},
    {"two ramps share the room evenly", {3000, 3000}, 0, 0, {2048, 2048}},
    {"a short queue keeps all its points, the long one the rest", {3900, 500}, 0, 0, {3596, 500}},
    {"the block's notes come off the room", {4096}, 16, 0, {4080}},
    {"exactly the room left by the notes", {4080}, 16, 0, {4080}},
    {"one point more than the room", {4081}, 16, 0, {4080}},
    {"events that are not sent take no room", {4096}, 0, 16, {4096}},
    {"a controller queue shares like the others", {3000, 0, 3000}, 0, 0, {2048, 0, 2048}},
    {"the remainder goes to the first queues", {3000, 3000, 3000}, 0, 0, {1366, 1365, 1365}},
    {"notes leave room for the last points of the first queues only", {5, 5, 5}, kEventsPerRender - 2, 0, {1, 1, 0}},
    {"notes fill the room", {5, 5}, kEventsPerRender, 0, {0, 0}},
};

TEST_F (Translator, QueuesShareTheRoomTheNotesLeave)
{
    const Vst::ParamID ids[] = {kA, kB, kSustainCh2};
    for (const BudgetCase& c : kBudgetCases)
    {
        SCOPED_TRACE (c.what);
        sink.events.clear ();
        Call call;
        for (size_t q = 0; q < c.pointsA.size (); ++q)
            call.addRamp (ids[q], c.pointsA[q]);
        call.addNotes (c.notes);
        call.addPolyPressure (c.otherEvents);
        translator.translateBlock (&call.changes, &call.events, 8192, 0, sink);

        EXPECT_EQ (sink.messagesWithStatus (0x90).size (), size_t (c.notes)) << "every note arrives";
        EXPECT_LE (sink.events.size (), size_t (kEventsPerRender));
        for (size_t q = 0; q < c.expectedSent.size (); ++q)
        {
            const auto sent = ids[q] == kSustainCh2 ? sink.messagesWithStatus (0xB0) : sink.valuesOf (ids[q]);
            EXPECT_EQ (sent.size (), size_t (c.expectedSent[q])) << "queue " << q;
            if (sent.empty ())
                continue;
            // The last point always, at its own offset.
            EXPECT_EQ (sent.back ().offset, c.pointsA[q] - 1) << "queue " << q;
            // Evenly spaced: no gap between two points sent is more than one
            // point wider than any other.
            int32_t narrowest = c.pointsA[q], widest = 0;
            for (size_t i = 1; i < sent.size (); ++i)
            {
                narrowest = std::min (narrowest, sent[i].offset - sent[i - 1].offset);
                widest = std::max (widest, sent[i].offset - sent[i - 1].offset);
            }
            if (sent.size () > 1)
            {
                EXPECT_LE (widest - narrowest, 1) << "queue " << q;
            }
        }
        // Parameter values before the notes.
        bool notesBegan = false;
        for (const SinkEvent& event : sink.events)
        {
            const bool note = event.midi && (event.bytes[0] & 0xF0) == 0x90;
            EXPECT_FALSE (notesBegan && !note) << "a parameter event after the notes";
            notesBegan = notesBegan || note;
        }
    }
}

// Events a call without samples handed to the unit (its waiting values and
// notes) come off the next block's room.
TEST_F (Translator, EventsHandedOverByACallWithoutSamplesComeOffTheNextBlocksRoom)
{
    Call hold;
    hold.addPoint (kB, 0, 0.5);
    hold.addNotes (15);
    translator.holdForNextBlock (&hold.changes, &hold.events, 0, sink);
    EXPECT_EQ (sink.events.size (), 16u) << "the waiting value, then the notes";
    EXPECT_EQ (translator.eventsWaitingForRender (), 16);
    sink.events.clear ();

    Call block;
    block.addRamp (kA, kEventsPerRender);
    translator.translateBlock (&block.changes, &block.events, 8192, 0, sink);
    EXPECT_EQ (sink.valuesOf (kA).size (), size_t (kEventsPerRender - 16));
    EXPECT_EQ (translator.eventsWaitingForRender (), 0);
}

// --- calls without samples ------------------------------------------------------

TEST_F (Translator, ACallWithoutSamplesLeavesEachQueuesLastValueWaitingForTheNextBlock)
{
    Call hold;
    hold.addPoint (kA, 0, 0.1);
    hold.addPoint (kA, 10, 0.2);
    hold.addPoint (kA, 20, 0.3);
    hold.addPoint (kSustainCh2, 0, 1.0);
    hold.addPoint (kSustainCh2, 5, 0.0);
    hold.addPoint (kUnknown, 3, 0.7);
    translator.holdForNextBlock (&hold.changes, &hold.events, 0, sink);
    EXPECT_TRUE (sink.events.empty ()) << "nothing before the next block";

    Call later;
    later.addPoint (kA, 0, 0.9);
    later.addPoint (kSustainCh2, 0, 0.0);
    later.addPoint (kA, 10, 0.6); // a second call: the latest value waits
    translator.holdForNextBlock (&later.changes, &later.events, 0, sink);

    Call block;
    block.addPoint (kB, 7, 0.5);
    block.addNotes (1, 3);
    translator.translateBlock (&block.changes, &block.events, 64, 0, sink);
    ASSERT_EQ (sink.events.size (), 4u);
    EXPECT_FALSE (sink.events[0].midi);
    EXPECT_EQ (sink.events[0].address, kA);
    EXPECT_EQ (sink.events[0].offset, 0);
    EXPECT_EQ (sink.events[0].value, 600.f) << "the last point of the latest call";
    EXPECT_TRUE (sink.events[1].midi);
    EXPECT_EQ (sink.events[1].bytes, (std::array<uint8_t, 3> {0xB1, 64, 0}));
    EXPECT_EQ (sink.events[1].offset, 0);
    EXPECT_EQ (sink.events[2].address, kB) << "the block's own points after the waiting values";
    EXPECT_EQ (sink.events[2].offset, 7);
    EXPECT_EQ (sink.events[3].bytes[0], 0x90);

    // Sent once: the next block has nothing waiting.
    sink.events.clear ();
    Call empty;
    translator.translateBlock (&empty.changes, &empty.events, 64, 0, sink);
    EXPECT_TRUE (sink.events.empty ());
}

TEST_F (Translator, WaitingValuesGoAtOnceWhenTheUnitStopsRendering)
{
    Call hold;
    hold.addPoint (kBipolar, 30, 1.0);
    translator.holdForNextBlock (&hold.changes, &hold.events, 0, sink);
    translator.releaseWaiting (sink);
    ASSERT_EQ (sink.events.size (), 1u);
    EXPECT_EQ (sink.events[0].value, 1.f);
    EXPECT_EQ (translator.eventsWaitingForRender (), 0);
}

TEST_F (Translator, WithoutRenderingEveryPointGoesAtOnceInOrder)
{
    Call call;
    call.addPoint (kA, 0, 0.25);
    call.addPoint (kA, 40, 0.5);
    call.addNotes (2, 12);
    translator.translateWithoutRendering (&call.changes, &call.events, 0, sink);
    ASSERT_EQ (sink.events.size (), 4u);
    EXPECT_EQ (sink.events[0].value, 250.f);
    EXPECT_EQ (sink.events[1].value, 500.f);
    for (const SinkEvent& event : sink.events)
        EXPECT_EQ (event.offset, 0);
}

// Restored controller values join the waiting ones: a value the unit was
// not told goes at frame 0 of the next block, before its own points; a
// restore of what the unit has sends nothing.
TEST_F (Translator, RestoredControllerValuesTheUnitLacksGoFirstInTheNextBlock)
{
    ControllerValueBytes restored = restingControllerValues ();
    restored[size_t (controllerParameterIndex (kSustainCh2))] = 127;
    controllerValues.restore (restored);
    translator.takeRestoredControllerValues ();
    Call block;
    block.addPoint (kA, 5, 0.5);
    translator.translateBlock (&block.changes, &block.events, 64, 0, sink);
    ASSERT_EQ (sink.events.size (), 2u);
    EXPECT_EQ (sink.events[0].bytes, (std::array<uint8_t, 3> {0xB1, 64, 127}));
    EXPECT_EQ (sink.events[0].offset, 0);
    EXPECT_EQ (sink.events[1].address, kA);
    EXPECT_EQ (controllerValues.latest ()[size_t (controllerParameterIndex (kSustainCh2))], 127);

    sink.events.clear ();
    controllerValues.restore (restored);
    translator.takeRestoredControllerValues ();
    Call empty;
    translator.translateBlock (&empty.changes, &empty.events, 64, 0, sink);
    EXPECT_TRUE (sink.events.empty ()) << "the unit has every restored value";
}

// --- offsets and values ----------------------------------------------------------

TEST_F (Translator, OffsetsAreClampedIntoTheBlockAndReportedWhereReportsAreBuilt)
{
    struct OffsetCase
    {
        int32 offset;
        int32_t expected;
        bool reported;
    };
    constexpr int32 kFrames = 64;
    const OffsetCase cases[] = {
        {0, 0, false}, {63, 63, false}, {-5, 0, true}, {64, 63, true}, {114, 63, true},
    };
    for (const OffsetCase& c : cases)
    {
        SCOPED_TRACE (c.offset);
        sink.events.clear ();
        Call call;
        call.addPoint (kA, c.offset, 0.5);
        call.addNotes (1, c.offset);
        ::testing::internal::CaptureStderr ();
        translator.translateBlock (&call.changes, &call.events, kFrames, 0, sink);
        const std::string written = ::testing::internal::GetCapturedStderr ();
        ASSERT_EQ (sink.events.size (), 2u);
        EXPECT_EQ (sink.events[0].offset, c.expected);
        EXPECT_EQ (sink.events[1].offset, c.expected);
#if PELMORA_HOST_MISBEHAVIOUR_REPORTS
        EXPECT_EQ (written.find ("a sampleOffset outside its block") != std::string::npos, c.reported) << written;
#else
        EXPECT_TRUE (written.empty ()) << written;
#endif
    }
}

TEST_F (Translator, ValuesReachTheUnitInItsRangeAndControllersAsDataBytes)
{
    Call call;
    call.addPoint (kBipolar, 0, 0.5);
    call.addPoint (kA, 0, 0.25);
    call.addPoint (kSustainCh2, 0, 1.5);
    call.addPoint (0x10000241, 1, -0.5); // an unpublished controller on channel 3
    call.addPoint (0x100000C8, 2, 0.5);  // controller number 200: no message
    translator.translateBlock (&call.changes, &call.events, 64, 0, sink);
    ASSERT_EQ (sink.events.size (), 4u);
    EXPECT_EQ (sink.events[0].value, 0.f);
    EXPECT_FALSE (std::signbit (sink.events[0].value)) << "+0.0 at the centre of a range around zero";
    EXPECT_EQ (sink.events[1].value, 250.f);
    EXPECT_EQ (sink.events[2].bytes, (std::array<uint8_t, 3> {0xB1, 64, 127}));
    EXPECT_EQ (sink.events[3].bytes, (std::array<uint8_t, 3> {0xB2, 65, 0}));
}

// A rendered block's points go through the unit's lane at their offsets;
// without one (no render resources) and in calls that render nothing they
// go through scheduleParameter. Either way a normalized value outside
// 0 ... 1 is reported where reports are built and still sent.
TEST_F (Translator, RenderedPointsGoThroughTheLaneTheRestThroughScheduleParameter)
{
    struct RouteCase
    {
        const char* what;
        bool unitRenders;
        bool callRenders;
        bool throughLane;
        int32_t offset;
    };
    const RouteCase cases[] = {
        {"a rendered block", true, true, true, 17},
        {"a block while the unit has no render resources", false, true, false, 17},
        {"a call while the unit does not render", false, false, false, 0},
    };
    for (const RouteCase& c : cases)
    {
        SCOPED_TRACE (c.what);
        sink.events.clear ();
        sink.rendering = c.unitRenders;
        Call call;
        call.addPoint (kA, 17, 0.25);
        call.addPoint (kB, 17, 1.5);
        ::testing::internal::CaptureStderr ();
        if (c.callRenders)
            translator.translateBlock (&call.changes, &call.events, 64, 0, sink);
        else
            translator.translateWithoutRendering (&call.changes, &call.events, 0, sink);
        const std::string written = ::testing::internal::GetCapturedStderr ();
        ASSERT_EQ (sink.events.size (), 2u);
        EXPECT_EQ (sink.events[0].value, 250.f);
        for (const SinkEvent& event : sink.events)
        {
            EXPECT_EQ (event.throughLane, c.throughLane);
            EXPECT_EQ (event.offset, c.offset);
        }
#if PELMORA_HOST_MISBEHAVIOUR_REPORTS
        EXPECT_NE (written.find ("a normalized value outside 0 ... 1"), std::string::npos) << written;
#else
        EXPECT_TRUE (written.empty ()) << written;
#endif
    }
}

// --- the host's marks --------------------------------------------------------------

// A mark covers the unit's reports up to the count the call began with, in
// blocks and in calls without samples; later reports are the unit's newer
// values. Controller queues and unknown IDs mark nothing.
TEST_F (Translator, TheHostsMarksCoverOnlyTheReportsMadeBeforeItsValue)
{
    EXPECT_FALSE (translator.hostSetSince (entryOf (kA), 1)) << "nothing set yet";

    Call block;
    block.addPoint (kA, 0, 0.5);
    block.addPoint (kSustainCh2, 0, 0.5);
    translator.translateBlock (&block.changes, &block.events, 64, 5, sink);
    EXPECT_TRUE (translator.hostSetSince (entryOf (kA), 1));
    EXPECT_TRUE (translator.hostSetSince (entryOf (kA), 5));
    EXPECT_FALSE (translator.hostSetSince (entryOf (kA), 6)) << "a report after the host's value";
    EXPECT_FALSE (translator.hostSetSince (entryOf (kB), 1)) << "another parameter";

    Call hold;
    hold.addPoint (kB, 0, 0.5);
    translator.holdForNextBlock (&hold.changes, &hold.events, 9, sink);
    EXPECT_TRUE (translator.hostSetSince (entryOf (kB), 9));
    EXPECT_FALSE (translator.hostSetSince (entryOf (kB), 10));
    EXPECT_FALSE (translator.hostSetSince (entryOf (kA), 6)) << "the older mark stays as it was";
    EXPECT_FALSE (translator.hostSetSince (ParameterMap::kNoEntry, 1));
}

} // namespace
} // namespace Pelmora
