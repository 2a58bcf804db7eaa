// The processing call as the unit sees it: the MIDI bytes of notes and
// controller parameters, unit parameter values and their time bases, and
// what the host's buffers get in the awkward cases (no samples, no unit,
// unusable output buses, samples that are not numbers).

#include "support/hostedprocessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace Pelmora::Test {
namespace {

using namespace Steinberg;
using Pelmora::FakeUnits::FakeParameter;
using Pelmora::FakeUnits::FakeUnitConfig;
using Pelmora::FakeUnits::RecordedEvent;
using Bytes = std::array<uint8_t, 3>;

// Negative and exactly representable, so EXPECT_EQ can compare it exactly and it cannot be
// mistaken for silence (0) or for the rendered levels 0.25 and 0.5. A buffer that still holds it
// was never written.
constexpr float kSentinel = -3.25f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN ();

// The host is built with six unit parameters and activated before each test body. Tests fill a
// ProcessBlock, run it through host.process and then read back what the fake unit recorded for its
// last render. Loops inside a test keep the same host, so the unit's sample time goes on growing
// from one case to the next.
class Processing : public ::testing::Test
{
protected:
    Processing () { host.activate (); }

    // The ranges are picked for the scaling cases: 0x2A and 0x9307 share 0 to 16384 but scale
    // differently, 0x30 has equal minimum and maximum, and 0x32 and 0x33 are symmetric around
    // zero.
    HostedProcessor host {fakeUnitWith ({
        {0x2A, "plain", "Plain", 0.f, 16384.f, 0.f},
        {0x9307, "bend", "Pitch Bend Ch4", 0.f, 16384.f, 8192.f},
        {0x30, "empty", "Empty", 5.f, 5.f, 5.f},
        {0x31, "ten", "Ten", 0.f, 10.f, 0.f},
        {0x32, "bipolar", "Bipolar", -1.f, 1.f, 0.f},
        {0x33, "semitones", "Semitones", -24.f, 24.f, 0.f},
    })};
    ProcessBlock block;
};

// --- notes ----------------------------------------------------------------

struct NoteCase
{
    const char* what;
    bool on;
    int16 channel, pitch;
    float velocity;
    Bytes expected;
};

const NoteCase kNoteCases[] = {
    {"velocity 0", true, 0, 60, 0.f, {0x90, 60, 0}},
    {"velocity 0.5 truncates", true, 0, 60, 0.5f, {0x90, 60, 63}},
    {"velocity 0.999 truncates", true, 0, 60, 0.999f, {0x90, 60, 126}},
    {"velocity 1", true, 0, 60, 1.f, {0x90, 60, 127}},
    {"velocity 0.004 is a note-on with 0", true, 0, 60, 0.004f, {0x90, 60, 0}},
    {"velocity above 1 clamps", true, 0, 60, 1.5f, {0x90, 60, 127}},
    {"velocity below 0 clamps", true, 0, 60, -0.5f, {0x90, 60, 0}},
    {"velocity NaN", true, 0, 60, kNaN, {0x90, 60, 0}},
    {"channel 5", true, 5, 64, 1.f, {0x95, 64, 127}},
    {"channel 15", true, 15, 0, 1.f, {0x9F, 0, 127}},
    {"channel 16 masked", true, 16, 127, 1.f, {0x90, 127, 127}},
    {"channel -1 masked", true, -1, 1, 1.f, {0x9F, 1, 127}},
    {"note-off", false, 15, 60, 1.f, {0x8F, 0x3C, 0x7F}},
    {"note-off velocity 0.5", false, 2, 61, 0.5f, {0x82, 61, 63}},
    {"note-off velocity 0", false, 0, 62, 0.f, {0x80, 62, 0}},
};

TEST_F (Processing, NotesBecomeNoteOnAndNoteOffBytes)
{
    for (const auto& c : kNoteCases)
    {
        // Each case needs an empty block, because the check below expects exactly one message.
        block.clear ();
        if (c.on)
            block.addNoteOn (c.channel, c.pitch, c.velocity, 10);
        else
            block.addNoteOff (c.channel, c.pitch, c.velocity, 10);
        EXPECT_EQ (host.process (block), kResultOk);
        const auto midi = midiOfLastRender (*host.unit ());
        // ASSERT, because the lines below index midi[0]. A failure here ends the test and skips
        // the remaining cases.
        ASSERT_EQ (midi.size (), 1u) << c.what;
        EXPECT_EQ (midi[0].bytes, c.expected) << c.what;
        EXPECT_EQ (midi[0].length, 3) << c.what;
        EXPECT_EQ (midi[0].cable, 0) << c.what;
    }
}

// Pitches are dropped, unlike channels, which are masked. Keeping the low seven bits would turn
// 300 into 44 and 128 into 0, and a wrong note would sound.
TEST_F (Processing, PitchesOutsideMidiSendNothing)
{
    // -1 and 128 sit directly outside the valid range 0 ... 127; the other two are far outside on
    // either side.
    for (int16 pitch : {int16 (-1), int16 (128), int16 (300), int16 (-32768)})
    {
        block.clear ();
        block.addNoteOn (0, pitch, 1.f, 0);
        block.addNoteOff (0, pitch, 1.f, 1);
        host.process (block);
        EXPECT_TRUE (midiOfLastRender (*host.unit ()).empty ()) << pitch;
    }
}

// Checks the full event list and not just the MIDI part, so these events may not turn into
// parameter events either.
TEST_F (Processing, OtherEventTypesSendNothing)
{
    Vst::Event pressure {};
    pressure.type = Vst::Event::kPolyPressureEvent;
    pressure.polyPressure = {0, 60, 0.5f, -1};
    Vst::Event expression {};
    expression.type = Vst::Event::kNoteExpressionValueEvent;
    expression.noteExpressionValue = {Vst::kTuningTypeID, 1, 0.5};
    Vst::Event data {};
    data.type = Vst::Event::kDataEvent;
    block.addEvent (pressure);
    block.addEvent (expression);
    block.addEvent (data);
    host.process (block);
    EXPECT_TRUE (eventsOfLastRender (*host.unit ()).empty ());
}

// --- controller parameters ------------------------------------------------

struct ControllerCase
{
    Vst::ParamID id;
    double value;
    Bytes expected;
};

// The id holds 0x1000 in its upper 16 bits, then a channel byte and a controller byte: 0x10000340
// is channel 3, controller 0x40, hence B3 40. Values are clamped and rounded to the nearest step
// of 127, where note velocities truncate: 0.004 gives 0.508 and so 1, 0.5 gives 63.5 and so 64,
// 0.75 gives 95.25 and so 95.
const ControllerCase kControllerCases[] = {
    {0x10000340, 0.5, {0xB3, 0x40, 0x40}},
    {0x10000340, 0.003, {0xB3, 0x40, 0}},
    {0x10000340, 0.004, {0xB3, 0x40, 1}},
    {0x10000340, 0.496, {0xB3, 0x40, 63}},
    {0x10000340, 0.996, {0xB3, 0x40, 126}},
    {0x10000340, 1.0, {0xB3, 0x40, 127}},
    {0x10000340, 0.0, {0xB3, 0x40, 0}},
    {0x10000340, -0.5, {0xB3, 0x40, 0}},
    {0x10000340, 1.5, {0xB3, 0x40, 127}},
    {0x10000005, 1.0, {0xB0, 5, 127}},
    {0x10000F54, 0.25, {0xBF, 84, 32}},
    {0x1000070A, 0.75, {0xB7, 10, 95}},
    // Recognised by the upper 16 bits alone, as long as the bytes stay MIDI.
    {0x10000201, 1.0, {0xB2, 1, 127}},
};

TEST_F (Processing, ControllerParametersBecomeControlChanges)
{
    for (const auto& c : kControllerCases)
    {
        block.clear ();
        block.addPoint (c.id, 32, c.value);
        host.process (block);
        const auto midi = midiOfLastRender (*host.unit ());
        ASSERT_EQ (midi.size (), 1u) << std::hex << c.id << " " << c.value;
        EXPECT_EQ (midi[0].bytes, c.expected) << std::hex << c.id << " " << c.value;
        // Event times are absolute on the unit's timeline, and that has moved on with every
        // earlier case. Subtracting the start of the render leaves the offset within the block,
        // which must be the 32 given to addPoint.
        EXPECT_EQ (midi[0].sampleTime -
                       platform::AUEventSampleTime (host.unit ()->recording ().lastRender ().sampleTime),
                   32);
    }
}

TEST_F (Processing, IdsOfNeitherSchemeAndControllerNumbersAbove127SendNothing)
{
    // The first two ids have upper halves other than 0x1000. The next two have the right upper
    // half, but controller bytes of 128 and 255, which do not fit a MIDI data byte. 0x7777 matches
    // no parameter of the fixture's unit.
    for (Vst::ParamID id : {Vst::ParamID (0x20000000), Vst::ParamID (0x10010005), Vst::ParamID (0x10000080),
                            Vst::ParamID (0x100003FF), Vst::ParamID (0x7777)})
    {
        block.clear ();
        block.addPoint (id, 0, 1.0);
        host.process (block);
        EXPECT_TRUE (eventsOfLastRender (*host.unit ()).empty ()) << std::hex << id;
    }
}

// The points of one queue are not reduced to the last value: all three arrive in order, with their
// spacing of 100 and 200 samples kept.
TEST_F (Processing, EveryPointOfAControllerQueueIsSent)
{
    block.addPoint (0x10000040, 0, 0.0);
    block.addPoint (0x10000040, 100, 1.0);
    block.addPoint (0x10000040, 200, 0.5);
    host.process (block);
    const auto midi = midiOfLastRender (*host.unit ());
    ASSERT_EQ (midi.size (), 3u);
    EXPECT_EQ (midi[0].bytes[2], 0);
    EXPECT_EQ (midi[1].bytes[2], 127);
    EXPECT_EQ (midi[2].bytes[2], 64);
    EXPECT_EQ (midi[1].sampleTime - midi[0].sampleTime, 100);
    EXPECT_EQ (midi[2].sampleTime - midi[0].sampleTime, 200);
}

// With equal offsets the order in the unit's event list decides, so a controller change takes
// effect before the note starts. The note is added first here to show that the order of adding
// does not matter.
TEST_F (Processing, ParameterMessagesComeBeforeNotesAtTheSameOffset)
{
    block.addNoteOn (0, 60, 1.f, 5);
    block.addPoint (0x10000040, 5, 1.0);
    host.process (block);
    const auto midi = midiOfLastRender (*host.unit ());
    ASSERT_EQ (midi.size (), 2u);
    EXPECT_EQ (midi[0].bytes[0], 0xB0);
    EXPECT_EQ (midi[1].bytes[0], 0x90);
}

// --- unit parameters ------------------------------------------------------

struct UnitValueCase
{
    const char* what;
    Vst::ParamID id;
    double normalized;
    float expected;
};

// The value is minimum + normalized * (maximum - minimum), without clamping: 1.5 on 0 ... 10 gives
// 15. Pitch bend is the exception. Its range also ends at 16384, but 1.0 must give 16383, the
// largest 14-bit MIDI value, so 0.5 gives 8191.5 where the ordinary parameter gives 8192.
const UnitValueCase kUnitValueCases[] = {
    {"pitch bend 1.0", 0x9307, 1.0, 16383.f}, {"pitch bend 0.5", 0x9307, 0.5, 8191.5f},
    {"pitch bend 0", 0x9307, 0.0, 0.f},       {"ordinary 1.0", 0x2A, 1.0, 16384.f},
    {"ordinary 0.5", 0x2A, 0.5, 8192.f},      {"empty range gives its minimum", 0x30, 0.7, 5.f},
    {"not clamped above", 0x31, 1.5, 15.f},   {"not clamped below", 0x31, -0.5, -5.f},
    {"centre of -1 ... 1", 0x32, 0.5, 0.f},   {"centre of -24 ... 24", 0x33, 0.5, 0.f},
};

TEST_F (Processing, UnitParameterPointsReachTheUnitInItsScale)
{
    for (const auto& c : kUnitValueCases)
    {
        const auto parameters = host.unitValuesAfterPoint (c.id, 3, c.normalized);
        ASSERT_EQ (parameters.size (), 1u) << c.what;
        EXPECT_EQ (parameters[0].address, uint64_t (c.id)) << c.what;
        EXPECT_EQ (parameters[0].value, c.expected) << c.what;
        // +0.0 where the value is zero: a unit that prints it would show "-0.00".
        EXPECT_EQ (std::signbit (parameters[0].value), std::signbit (c.expected)) << c.what;
        // No ramp: the unit jumps to the value at the event's time.
        EXPECT_EQ (parameters[0].rampDuration, 0u) << c.what;
    }
}

TEST_F (Processing, EveryPointOfAUnitParameterQueueIsScheduledAtItsOffset)
{
    // Moves the start of the tested block away from zero. In a first block, an offset sent without
    // the block's start time would look correct.
    ProcessBlock warmUp;
    host.process (warmUp); // the unit's time is now one block in
    const auto blockStart = platform::AUEventSampleTime (kTestBlockSize);
    block.addPoint (0x31, 0, 0.1);
    block.addPoint (0x31, 17, 0.2);
    block.addPoint (0x31, 255, 0.3);
    host.process (block);
    const auto parameters = unitValuesOfLastRender (*host.unit ());
    ASSERT_EQ (parameters.size (), 3u);
    EXPECT_EQ (parameters[0].sampleTime, blockStart + 0);
    EXPECT_EQ (parameters[1].sampleTime, blockStart + 17);
    EXPECT_EQ (parameters[2].sampleTime, blockStart + 255);
    // 0.1, 0.2 and 0.3 have no exact binary form, so these scaled values are compared with a
    // tolerance.
    EXPECT_FLOAT_EQ (parameters[0].value, 1.f);
    EXPECT_FLOAT_EQ (parameters[1].value, 2.f);
    EXPECT_FLOAT_EQ (parameters[2].value, 3.f);
}

// While inactive there is no render to carry an event, so the point is written straight into the
// unit's parameter tree: 0.5 on 0 ... 10 reads back as 5. The change came from the host and must
// not return to it as an output point. This does not use the fixture, whose constructor already
// activates.
TEST (ProcessingInactive, APointBeforeActivationSetsTheUnitAtOnceWithoutEcho)
{
    HostedProcessor host (fakeUnitWith ({{0x31, "ten", "Ten", 0.f, 10.f, 0.f}}));
    ASSERT_EQ (host.setup (), kResultOk);
    ProcessBlock block;
    block.addPoint (0x31, 0, 0.5);
    EXPECT_EQ (host.process (block), kResultOk);
    auto tree = host.unit ()->parameterTree ();
    EXPECT_EQ (tree->parameterWithAddress (0x31)->value (), 5.f);
    EXPECT_TRUE (block.outputPoints ().empty ());
    EXPECT_EQ (host.unit ()->recording ().renderCount (), 0u);
}

// --- calls that render nothing --------------------------------------------

TEST_F (Processing, ACallWithoutSamplesForwardsButRendersAndFlushesNothing)
{
    // Reported before the empty call, so that call has something it could wrongly hand to the
    // host.
    host.unit ()->reportFromOwnThread (0x2A, 8192.f);
    ProcessBlock empty (0);
    empty.clear (kSentinel);
    empty.addPoint (0x31, 0, 1.0);
    empty.addNoteOn (0, 60, 1.f, 0);
    empty.addPoint (0x10000040, 0, 1.0);
    EXPECT_EQ (host.process (empty), kResultOk);
    EXPECT_EQ (host.unit ()->recording ().renderCount (), 0u);
    EXPECT_TRUE (empty.outputPoints ().empty ());
    // Not even silence is written when there are no samples.
    EXPECT_EQ (empty.sample (0, 0), kSentinel);

    // The next call that renders gets the changes and the note, and the
    // report that waited.
    host.process (block);
    const auto events = eventsOfLastRender (*host.unit ());
    EXPECT_EQ (eventsOfType (events, platform::AURenderEventParameter).size (), 1u);
    // One is the note and the other the controller change; both were queued by the call without
    // samples.
    EXPECT_EQ (eventsOfType (events, platform::AURenderEventMIDI).size (), 2u);
    const auto points = block.outputPoints ();
    ASSERT_EQ (points.size (), 1u);
    EXPECT_EQ (points[0].id, 0x2Au);
    // The report travels back in the host's scale: 8192 of 16384 is 0.5.
    EXPECT_DOUBLE_EQ (points[0].value, 0.5);
}

struct UnusableOutput
{
    const char* what;
    int32 numOutputs;
    bool nullBusArray;
    bool nullChannelArray;
    int32 numChannels;
    int nullChannel; // -1: none
};

// Each row breaks one thing and leaves the rest usable, so a failure points to a single check.
// Fewer than two channels counts as unusable, because the unit renders a stereo pair.
const UnusableOutput kUnusableOutputs[] = {
    {"no outputs", 0, false, false, 2, -1},       {"negative output count", -1, false, false, 2, -1},
    {"null bus array", 1, true, false, 2, -1},    {"null channel array", 1, false, true, 2, -1},
    {"left channel null", 1, false, false, 2, 0}, {"right channel null", 1, false, false, 2, 1},
    {"one channel", 1, false, false, 1, -1},      {"no channels", 1, false, false, 0, -1},
};

// One report is made before the loop and must outlast all the unusable calls. The good call at the
// end then delivers it exactly once.
TEST_F (Processing, AnUnusableOutputBusGetsNothingAndTheReportsWait)
{
    host.unit ()->reportFromOwnThread (0x31, 2.5f);
    for (const auto& c : kUnusableOutputs)
    {
        block.clear (kSentinel);
        // All the bus fields are set in every pass, so nothing from the previous row carries over.
        block.data.numOutputs = c.numOutputs;
        block.data.outputs = c.nullBusArray ? nullptr : &block.outputBus;
        block.outputBus.channelBuffers32 = c.nullChannelArray ? nullptr : block.channelPointers.data ();
        block.outputBus.numChannels = c.numChannels;
        if (c.nullChannel >= 0)
            block.channelPointers[static_cast<size_t> (c.nullChannel)] = nullptr;
        EXPECT_EQ (host.process (block), kResultOk) << c.what;
        EXPECT_EQ (host.unit ()->recording ().renderCount (), 0u) << c.what;
        EXPECT_TRUE (block.outputPoints ().empty ()) << c.what;
        // The channel whose pointer was nulled is skipped. The other one must still hold the
        // sentinel, so a half-usable bus gets no partial output.
        for (int channel = 0; channel < 2; ++channel)
            if (block.channelPointers[static_cast<size_t> (channel)])
            {
                EXPECT_EQ (block.sample (channel, 0), kSentinel) << c.what;
            }
        // Puts back the pointer a row may have nulled. Otherwise the row for the right channel
        // would run with both pointers null and prove nothing about the right one alone.
        block.channelPointers = {block.channels[0].data (), block.channels[1].data ()};
    }
    // The last row leaves the bus with no channels, so the whole bus is made usable again before
    // the final call.
    block.data.numOutputs = 1;
    block.data.outputs = &block.outputBus;
    block.outputBus.numChannels = 2;
    block.outputBus.channelBuffers32 = block.channelPointers.data ();
    block.clear (kSentinel);
    host.process (block);
    // The count covers the whole test, so 1 also confirms that none of the earlier calls rendered.
    EXPECT_EQ (host.unit ()->recording ().renderCount (), 1u);
    EXPECT_EQ (block.outputPoints ().size (), 1u);
}

// With no unit there is nothing to render, yet the call still succeeds. The host's buffers keep
// their content instead of being silenced, checked at the first sample of one channel and the last
// of the other.
TEST (ProcessingWithoutUnit, ReturnsAtOnceAndLeavesTheBuffersAlone)
{
    FakeUnitConfig config;
    config.instantiation = Pelmora::FakeUnits::Instantiation::Error;
    HostedProcessor host (config);
    host.activate ();
    ProcessBlock block;
    block.clear (kSentinel);
    block.addNoteOn (0, 60, 1.f, 0);
    EXPECT_EQ (host.process (block), kResultOk);
    EXPECT_EQ (block.sample (0, 0), kSentinel);
    EXPECT_EQ (block.sample (1, kTestBlockSize - 1), kSentinel);
}

// --- what the unit renders ------------------------------------------------

struct RenderedLevel
{
    const char* what;
    float outputLevel;
    platform::OSStatus renderStatus;
    float expectedLeft, expectedRight;
};

// The fake unit writes outputLevel on the left and twice that on the right, hence 0.25 and 0.5.
// One channel that is not finite silences both, and a failed render is silenced even though its
// level is fine.
const RenderedLevel kRenderedLevels[] = {
    {"a good block passes", 0.25f, platform::noErr, 0.25f, 0.5f},
    {"NaN becomes silence", kNaN, platform::noErr, 0.f, 0.f},
    {"infinity becomes silence", std::numeric_limits<float>::infinity (), platform::noErr, 0.f, 0.f},
    // The largest float on the left, twice that (+inf) on the right only.
    {"infinity in the right channel only becomes silence", std::numeric_limits<float>::max (), platform::noErr, 0.f,
     0.f},
    {"a failed render is silence", 0.25f, -10867, 0.f, 0.f},
};

TEST (ProcessingOutput, TheHostGetsTheUnitsSamplesOrSilence)
{
    for (const auto& c : kRenderedLevels)
    {
        // The level and status are part of the configuration the host is built with, so each row
        // gets its own host.
        FakeUnitConfig config;
        config.outputLevel = c.outputLevel;
        config.renderStatus = c.renderStatus;
        HostedProcessor host (config);
        host.activate ();
        ProcessBlock block;
        block.clear (kSentinel);
        host.process (block);
        for (int32 frame : {0, kTestBlockSize / 2, kTestBlockSize - 1})
        {
            // An exact comparison also catches a NaN that gets through, since NaN never equals the
            // expected value.
            EXPECT_EQ (block.sample (0, frame), c.expectedLeft) << c.what << " frame " << frame;
            EXPECT_EQ (block.sample (1, frame), c.expectedRight) << c.what << " frame " << frame;
        }
    }
}

TEST (ProcessingOutput, ChannelsBeyondTheStereoPairGetSilence)
{
    HostedProcessor host;
    host.activate ();
    ProcessBlock block;
    // Starts out as the sentinel, so the zeros checked below must really have been written.
    std::vector<float> third (kTestBlockSize, kSentinel);
    float* channels[] = {block.channels[0].data (), block.channels[1].data (), third.data ()};
    block.outputBus.numChannels = 3;
    block.outputBus.channelBuffers32 = channels;
    host.process (block);
    EXPECT_EQ (block.sample (0, 0), 0.25f);
    EXPECT_EQ (third[0], 0.f);
    EXPECT_EQ (third[kTestBlockSize - 1], 0.f);
    // The unit is still asked for two buffers; the third channel is filled outside its render.
    EXPECT_EQ (host.unit ()->recording ().lastRender ().bufferCount, 2u);
}

} // namespace
} // namespace Pelmora::Test
