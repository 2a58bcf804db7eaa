// The engine's MPE zones as the MPE Configuration Message sets them, the
// pitch bend range registered parameter 0 sets per channel, expression,
// the master channel's pedal, and the voice count.
#include "enginetestsupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Pelmora::reference::test {
namespace {

// Controllers 101 and 100 carry the high and low half of the parameter number. The selection stays
// with the channel, so the data entry that follows has to go to the same one.
void selectRegisteredParameter (ReferenceEngine& engine, int channel, int msb, int lsb)
{
    sendControlChange (engine, channel, 101, msb);
    sendControlChange (engine, channel, 100, lsb);
}

void configureZone (ReferenceEngine& engine, int masterChannel, int members)
{
    // This 6 is the parameter number of the MPE Configuration Message; the 6 in the next call is
    // the data entry controller, whose value is the member count. A count of 0 switches the zone
    // off.
    selectRegisteredParameter (engine, masterChannel, 0, 6);
    sendControlChange (engine, masterChannel, 6, members);
}

void setBendRange (ReferenceEngine& engine, int channel, int semitones, int cents = 0)
{
    selectRegisteredParameter (engine, channel, 0, 0);
    sendControlChange (engine, channel, 6, semitones);
    // Controller 38 is the fine half of data entry and adds hundredths of a semitone: 12 and 50
    // make 12.5. It is sent even for 0 cents, so no fraction set earlier can remain.
    sendControlChange (engine, channel, 38, cents);
}

// Semitones the note on the channel sounds away from its key, after a bend
// up to the top on bendChannel.
double bentSemitones (ReferenceEngine& engine, int bendChannel, int noteChannel)
{
    // Callers set up zones and bend ranges before this call and expect them to apply, so the reset
    // has to leave both in place while it clears the notes.
    engine.reset ();
    engine.setParameter (channelControlAddress (bendChannel, kPitchBendSlot), kPitchBendMax);
    sendNoteOn (engine, noteChannel, 57);
    renderFrames (engine, secondsToFrames (0.05));
    // If no active voice is found on noteChannel, hz stays 0, the logarithm becomes minus infinity
    // and the caller's EXPECT_NEAR fails.
    double hz = 0.0;
    for (int v = 0; v < ReferenceEngine::kMaxVoiceCount; ++v)
        if (const VoiceInfo info = engine.voiceInfo (v); info.active && info.channel == noteChannel)
            hz = info.frequencyHz;
    // Recentres the bend once the frequency has been read, so a later measurement on the same
    // engine doesn't start out bent.
    engine.setParameter (channelControlAddress (bendChannel, kPitchBendSlot), kPitchBendCentre);
    // Key 57 sounds at 220 Hz unbent, so 440 Hz would give 12 semitones.
    return 12.0 * std::log2 (hz / 220.0);
}

class ReferenceEngineZones : public ::testing::Test
{
protected:
    void SetUp () override { engine.prepare (kTestSampleRate, kTestBlockSize); }

    ReferenceEngine engine;
};

// Comes to exactly 1.0, so a bend to the top covers the whole range.
constexpr double kFullBend = 16384.0 / 8192.0 - 1.0;

struct ZoneCase
{
    const char* what;
    int lowerMembers; // -1: no message
    int upperMembers; // -1: no message
    int bendChannel;
    int noteChannel;
    double semitones; // with the default range of 2, or MPE's ranges once configured
};

// The channel columns count from 0, so 0 and 15 are the two masters. With both zones on, 14
// channels remain for members: an upper zone of 4 takes 11 to 14 and leaves 1 to 10 to the lower
// zone.
const ZoneCase kZoneCases[] {
    {"the default lower zone: the master reaches a member", -1, -1, 0, 5, 2.0 * kFullBend},
    {"the default lower zone: a member's own bend", -1, -1, 5, 5, 2.0 * kFullBend},
    {"the default lower zone: another member's bend stays there", -1, -1, 4, 5, 0.0},
    {"zones off: channel 1's bend stays on channel 1", 0, -1, 0, 5, 0.0},
    {"zones off: channel 1's own note", 0, -1, 0, 0, 2.0 * kFullBend},
    {"zones off: each channel its own", 0, -1, 5, 5, 2.0 * kFullBend},
    {"a lower zone of 3: a member, with the master's range of 2", 3, -1, 0, 3, 2.0 * kFullBend},
    {"a lower zone of 3: a member's own bend, MPE's 48", 3, -1, 3, 3, 48.0 * kFullBend},
    {"a lower zone of 3: channel 5 is in no zone", 3, -1, 0, 4, 0.0},
    {"an upper zone of 4 shrinks the lower zone of 15 to 10", -1, 4, 0, 11, 0.0},
    {"... whose members follow channel 16", -1, 4, 15, 11, 2.0 * kFullBend},
    {"... and the lower zone keeps channel 10", -1, 4, 0, 10, 2.0 * kFullBend},
    {"an upper zone of 15 ends the lower zone", -1, 15, 0, 7, 0.0},
};

TEST_F (ReferenceEngineZones, TheConfigurationMessageDecidesWhoseBendReachesANote)
{
    for (const ZoneCase& c : kZoneCases)
    {
        SCOPED_TRACE (c.what);
        // A new engine for each case, because a configured zone outlives the reset in
        // bentSemitones and would carry over into the next row.
        ReferenceEngine fresh;
        fresh.prepare (kTestSampleRate, kTestBlockSize);
        // 0 is a real message that ends the zone; only -1 sends nothing.
        if (c.lowerMembers >= 0)
            configureZone (fresh, 0, c.lowerMembers);
        if (c.upperMembers >= 0)
            configureZone (fresh, 15, c.upperMembers);
        EXPECT_NEAR (bentSemitones (fresh, c.bendChannel, c.noteChannel), c.semitones, 0.01);
    }
}

TEST_F (ReferenceEngineZones, TheZonesFollowTheMessageAndOnlyOnChannelsOneAndSixteen)
{
    EXPECT_EQ (engine.mpeZones ().lowerMembers (), 15);
    configureZone (engine, 15, 5);
    // The two masters leave 14 channels, and 14 - 5 = 9 remain for the lower zone.
    EXPECT_EQ (engine.mpeZones ().lowerMembers (), 9);
    EXPECT_EQ (engine.mpeZones ().upperMembers (), 5);
    configureZone (engine, 4, 0); // not a master channel: nothing changes
    EXPECT_EQ (engine.mpeZones ().lowerMembers (), 9);
    sendControlChange (engine, 0, 99, 1); // a non-registered parameter is selected
    // With registered parameter 6 selected, this data entry of 0 on the master channel would end
    // the lower zone.
    sendControlChange (engine, 0, 6, 0);
    EXPECT_EQ (engine.mpeZones ().lowerMembers (), 9);
    configureZone (engine, 0, 0);
    configureZone (engine, 15, 0);
    EXPECT_EQ (engine.mpeZones ().lowerMembers (), 0);
    EXPECT_EQ (engine.mpeZones ().upperMembers (), 0);
}

TEST_F (ReferenceEngineZones, RegisteredParameterZeroSetsTheBendRangeOfItsChannelOrOfItsZonesMembers)
{
    // Without zones each channel has a range of its own, so the change on channel 3 must not show
    // on channel 4.
    configureZone (engine, 0, 0);
    setBendRange (engine, 3, 12, 50);
    EXPECT_FLOAT_EQ (engine.bendRange (3), 12.5f);
    EXPECT_FLOAT_EQ (engine.bendRange (4), 2.f) << "the Bend Range parameter's";
    EXPECT_NEAR (bentSemitones (engine, 3, 3), 12.5 * kFullBend, 0.01);

    configureZone (engine, 0, 6);
    EXPECT_FLOAT_EQ (engine.bendRange (0), 2.f);
    // Configuring the zone replaces the 12.5 set on channel 3 with MPE's 48 for members, while the
    // master gets 2.
    EXPECT_FLOAT_EQ (engine.bendRange (3), 48.f);
    // Sent on one member, the range applies to all six. The master and channel 7, which lies
    // outside the zone, keep 2.
    setBendRange (engine, 2, 24);
    for (int member = 1; member <= 6; ++member)
        EXPECT_FLOAT_EQ (engine.bendRange (member), 24.f) << member;
    EXPECT_FLOAT_EQ (engine.bendRange (0), 2.f);
    EXPECT_FLOAT_EQ (engine.bendRange (7), 2.f);

    // The null parameter takes no data entry.
    selectRegisteredParameter (engine, 2, 127, 127);
    sendControlChange (engine, 2, 6, 5);
    EXPECT_FLOAT_EQ (engine.bendRange (2), 24.f);
}

TEST_F (ReferenceEngineZones, ExpressionScalesItsChannelsLevelAndUnderAZoneTheMastersReachesTheMembers)
{
    auto levelDb = [this] (int expressionChannel, int noteChannel, int value) {
        engine.reset ();
        // Every channel goes to full expression first, so only expressionChannel can lower the
        // level, whatever an earlier call left behind.
        for (int channel = 0; channel < kChannelCount; ++channel)
            sendControlChange (engine, channel, 11, 127);
        sendControlChange (engine, expressionChannel, 11, value);
        sendNoteOn (engine, noteChannel, 57);
        const StereoBuffer out = renderFrames (engine, secondsToFrames (0.3));
        // Measures from 0.2 s to the end at 0.3 s, leaving out the onset of the note.
        return 20.0 * std::log10 (rms (out.left, secondsToFrames (0.2)));
    };
    const double full = levelDb (4, 4, 127);
    // The factor of 40 rather than 20 means amplitude follows the square of the controller value:
    // 64 of 127 is about -11.9 dB.
    EXPECT_NEAR (levelDb (4, 4, 64) - full, 40.0 * std::log10 (64.0 / 127.0), 0.1);
    EXPECT_NEAR (levelDb (0, 4, 64) - full, 40.0 * std::log10 (64.0 / 127.0), 0.1) << "the master's";
    EXPECT_NEAR (levelDb (5, 4, 64) - full, 0.0, 0.01) << "another member's";
    configureZone (engine, 0, 0);
    EXPECT_NEAR (levelDb (0, 4, 64) - full, 0.0, 0.01) << "zones off";
}

TEST_F (ReferenceEngineZones, TheMastersPedalHoldsTheNotesOfItsZone)
{
    // True only if the note is sustained after its key is released and goes into release once the
    // pedal lifts. It looks at voice 0, so the single note after a reset has to land there.
    auto heldAfterRelease = [this] (int pedalChannel) {
        engine.reset ();
        sendControlChange (engine, pedalChannel, 64, 127);
        sendNoteOn (engine, 3, 60);
        renderFrames (engine, 256);
        sendNoteOff (engine, 3, 60);
        renderFrames (engine, 256);
        // Has to be read while the pedal is still down, since lifting it ends the sustain.
        const bool held = engine.voiceInfo (0).sustained;
        sendControlChange (engine, pedalChannel, 64, 0);
        return held && engine.voiceInfo (0).releasing;
    };
    EXPECT_TRUE (heldAfterRelease (0));
    EXPECT_TRUE (heldAfterRelease (3));
    EXPECT_FALSE (heldAfterRelease (4));
    configureZone (engine, 0, 0);
    EXPECT_FALSE (heldAfterRelease (0)) << "zones off: the pedal of channel 1 holds its own notes only";
}

TEST_F (ReferenceEngineZones, TheVoicesParameterLimitsHowManyNotesSoundAndFadesOutTheRest)
{
    EXPECT_EQ (engine.parameter (kPolyphony), 32.f);
    for (int note = 0; note < 40; ++note)
        sendNoteOn (engine, note % 16, 40 + note);
    // 40 different keys are sent but only 32 may sound. Nothing is rendered in between, so the
    // limit has to take effect as the notes arrive.
    EXPECT_EQ (engine.activeVoiceCount (), 32);

    engine.setParameter (kPolyphony, 64.f);
    for (int note = 40; note < 70; ++note)
        sendNoteOn (engine, note % 16, 40 + note);
    // The 32 voices still sounding and 30 new notes make 62, just under the new limit of 64.
    EXPECT_EQ (engine.activeVoiceCount (), 62);

    engine.setParameter (kPolyphony, 8.f);
    // The surplus voices fade out instead of stopping at once, so the count is checked only after
    // 4800 frames have been rendered.
    renderFrames (engine, secondsToFrames (0.1));
    EXPECT_EQ (engine.activeVoiceCount (), 8);
}

} // namespace
} // namespace Pelmora::reference::test
