// MIDI events as a VST3 host sends them: note events, and parameter changes
// on the IDs the plug-in's MIDI mapping names.
#include "rendersupport/hostmessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Pelmora::render {
namespace {

// The value's range depends on the kind: 0 to 16383 for pitch bend, 0 to 127 for the others. data1
// carries the controller number or the pitch, and the tests pass 0 where the kind has neither.
MidiEvent makeEvent (MidiEventKind kind, uint8_t channel, uint8_t data1, uint16_t value)
{
    MidiEvent event;
    event.kind = kind;
    event.channel = channel;
    event.data1 = data1;
    event.value = value;
    return event;
}

// A mapping in the plug-in's "(MPE)" manner: pressure, CC74 and pitch bend
// to per-channel addresses, sustain to a controller parameter; nothing else.
struct RecordingMapping
{
    struct Request
    {
        int16_t channel, controller;
    };
    std::vector<Request> requests;

    // The function returned holds a pointer to this mapping, so the mapping must outlive it.
    MidiMappingLookup lookup ()
    {
        return [this] (int16_t channel, int16_t controller, uint32_t& id) {
            // Recorded before the switch, so that a refused request counts too; the tests tell by
            // the count whether the mapping was asked at all.
            requests.push_back ({channel, controller});
            // Channel 3 gives base 0x9300, so its pitch bend goes to 0x9307. Sustain does not use
            // this base: on channel 0 it gets 0x10000040.
            const uint32_t base = 0x9000u + static_cast<uint32_t> (channel) * 0x100u;
            switch (controller)
            {
                case kControllerAfterTouch: id = base + 2; return true;
                case 74: id = base + 4; return true;
                case kControllerPitchBend: id = base + 7; return true;
                case 64: id = 0x10000000u + static_cast<uint32_t> (channel) * 0x100u + 64; return true;
                default: return false;
            }
        };
    }
};

TEST (HostMessagesTest, ControllersBecomeParameterChangesOnTheMappedIds)
{
    struct Case
    {
        MidiEvent event;
        int16_t controller; // asked of the mapping
        uint32_t paramId;
        double normalized;
    };
    // Pitch bend divides by 16383 and the 7-bit kinds by 127, so that the largest value gives
    // exactly 1.0. The pitch-bend centre 8192 therefore lies just above a half, at about 0.50003.
    const Case cases[] = {
        {makeEvent (MidiEventKind::pitchBend, 3, 0, 0), 129, 0x9307, 0.0},
        {makeEvent (MidiEventKind::pitchBend, 3, 0, 8192), 129, 0x9307, 8192.0 / 16383.0},
        {makeEvent (MidiEventKind::pitchBend, 3, 0, 16383), 129, 0x9307, 1.0},
        {makeEvent (MidiEventKind::controlChange, 5, 74, 0), 74, 0x9504, 0.0},
        {makeEvent (MidiEventKind::controlChange, 5, 74, 64), 74, 0x9504, 64.0 / 127.0},
        {makeEvent (MidiEventKind::controlChange, 5, 74, 127), 74, 0x9504, 1.0},
        {makeEvent (MidiEventKind::controlChange, 0, 64, 127), 64, 0x10000040, 1.0},
        {makeEvent (MidiEventKind::channelPressure, 15, 0, 0), 128, 0x9F02, 0.0},
        {makeEvent (MidiEventKind::channelPressure, 15, 0, 100), 128, 0x9F02, 100.0 / 127.0},
        {makeEvent (MidiEventKind::channelPressure, 15, 0, 127), 128, 0x9F02, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE ("controller " + std::to_string (c.controller) + " value " + std::to_string (c.event.value));
        RecordingMapping mapping;
        const HostMessage message = toHostMessage (c.event, mapping.lookup ());
        // A fresh mapping for each case makes this count the case's own, and the assertion keeps
        // requests[0] below from reading an empty list.
        ASSERT_EQ (mapping.requests.size (), 1u);
        EXPECT_EQ (mapping.requests[0].channel, c.event.channel);
        EXPECT_EQ (mapping.requests[0].controller, c.controller);
        EXPECT_EQ (message.kind, HostMessageKind::parameterChange);
        EXPECT_EQ (message.paramId, c.paramId);
        EXPECT_DOUBLE_EQ (message.normalizedValue, c.normalized);
    }
}

TEST (HostMessagesTest, UnmappedControllersAndPolyphonicPressureSendNothing)
{
    RecordingMapping mapping;
    const MidiMappingLookup lookup = mapping.lookup ();
    // Controllers 3 and 127 do reach the mapping and are refused there, which accounts for the 2
    // requests.
    EXPECT_EQ (toHostMessage (makeEvent (MidiEventKind::controlChange, 1, 3, 10), lookup).kind, HostMessageKind::none);
    EXPECT_EQ (toHostMessage (makeEvent (MidiEventKind::controlChange, 1, 127, 10), lookup).kind,
               HostMessageKind::none);
    EXPECT_EQ (mapping.requests.size (), 2u);
    EXPECT_EQ (toHostMessage (makeEvent (MidiEventKind::polyPressure, 1, 60, 10), lookup).kind, HostMessageKind::none);
    EXPECT_EQ (mapping.requests.size (), 2u) << "polyphonic pressure has no controller to ask for";
    // The mapping above would accept pitch bend; with a default-made lookup the same kind of event
    // must give none.
    EXPECT_EQ (toHostMessage (makeEvent (MidiEventKind::pitchBend, 1, 0, 10), MidiMappingLookup ()).kind,
               HostMessageKind::none);
}

// What the plug-in does with the value on a pitch-bend address whose unit
// range is 0..16384: scale by 16383/16384, narrow to float, spread.
float pitchBendAsTheUnitSeesIt (double normalized)
{
    // Centre: 8192 / 16383 scales to 8192 / 16384 = 0.5, which spreads to 8192. Top: 1.0 becomes
    // 16383, not 16384. Every 14-bit value over 16384 fits a float exactly, so narrowing rounds
    // away the tiny error of the double steps, and the test below can demand equality.
    const double kPitchBendScale = 16383.0 / 16384.0;
    return static_cast<float> (normalized * kPitchBendScale) * 16384.0f + 0.0f;
}

TEST (HostMessagesTest, EveryPitchBendValueArrivesUnchangedInTheUnit)
{
    for (uint16_t value = 0; value <= kPitchBendMaximum; ++value)
        ASSERT_EQ (pitchBendAsTheUnitSeesIt (normalizedPitchBend (value)), static_cast<float> (value)) << value;
    EXPECT_EQ (pitchBendAsTheUnitSeesIt (normalizedPitchBend (kPitchBendCentre)), 8192.0f);
    EXPECT_DOUBLE_EQ (normalizedPitchBend (20000), 1.0) << "out-of-range values are clamped";
}

TEST (HostMessagesTest, EveryControllerValueComesBackThroughTheControllerParameters)
{
    // The plug-in's controller parameters send trunc(clamp(n) × 127 + 0.5).
    for (uint16_t value = 0; value <= kMidiDataMaximum; ++value)
    {
        const double normalized = normalizedControllerValue (value);
        // The added half absorbs rounding in the division: a product just under 64 becomes about
        // 64.5 and still floors to 64.
        ASSERT_EQ (static_cast<int> (std::floor (normalized * 127.0 + 0.5)), value);
    }
    EXPECT_DOUBLE_EQ (normalizedControllerValue (300), 1.0);
}

TEST (HostMessagesTest, NotesKeepChannelPitchAndEveryVelocity)
{
    // Velocity 0 is included and must stay a note-on instead of turning into a note-off. A
    // default-made lookup is enough, as notes need no mapping.
    for (uint16_t velocity = 0; velocity <= kMidiDataMaximum; ++velocity)
    {
        const HostMessage on =
            toHostMessage (makeEvent (MidiEventKind::noteOn, 9, 61, velocity), MidiMappingLookup ());
        ASSERT_EQ (on.kind, HostMessageKind::noteOn);
        EXPECT_EQ (on.channel, 9);
        EXPECT_EQ (on.pitch, 61);
        EXPECT_GE (on.velocity, 0.0f);
        EXPECT_LE (on.velocity, 1.0f);
        // The tolerance leaves room for a float slightly above velocity / 127. That matters
        // because the truncation below adds no half: a product just under 61 would arrive as 60.
        EXPECT_NEAR (on.velocity, velocity / 127.0, 1e-6);
        // The plug-in's byte: trunc(velocity × 127) in float.
        EXPECT_EQ (static_cast<int> (on.velocity * 127.0f), velocity) << "velocity " << velocity;
    }
    // Takes the highest channel and the lowest pitch, and checks that the release velocity is kept
    // as well.
    const HostMessage off = toHostMessage (makeEvent (MidiEventKind::noteOff, 15, 0, 64), MidiMappingLookup ());
    EXPECT_EQ (off.kind, HostMessageKind::noteOff);
    EXPECT_EQ (off.channel, 15);
    EXPECT_EQ (off.pitch, 0);
    EXPECT_EQ (static_cast<int> (off.velocity * 127.0f), 64);
}

TEST (HostMessagesTest, VstControllerNumbers)
{
    EXPECT_EQ (vstControllerNumber (makeEvent (MidiEventKind::controlChange, 0, 7, 0)), 7);
    EXPECT_EQ (vstControllerNumber (makeEvent (MidiEventKind::channelPressure, 0, 0, 0)), kControllerAfterTouch);
    EXPECT_EQ (vstControllerNumber (makeEvent (MidiEventKind::pitchBend, 0, 0, 0)), kControllerPitchBend);
    // The 60 in these two events is a pitch and must not be taken for controller 60; -1 says that
    // the kind has no controller.
    EXPECT_EQ (vstControllerNumber (makeEvent (MidiEventKind::noteOn, 0, 60, 1)), -1);
    EXPECT_EQ (vstControllerNumber (makeEvent (MidiEventKind::polyPressure, 0, 60, 1)), -1);
}

} // namespace
} // namespace Pelmora::render
