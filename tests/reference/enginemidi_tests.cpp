// MIDI input: notes, running status, pedals, voice allocation, portamento,
// pan and the channel-mode messages.
#include "enginetestsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Pelmora::reference {
namespace {

using namespace test;

// Equal temperament with note 69 at 440 Hz: 12 notes up doubles the result, so note 57 gives 220
// and note 60 about 261.6. The tests use its results to bound the frequency a voice reports.
double noteHz (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

// GoogleTest builds a new fixture for each test, so no note, pedal or controller setting carries
// over from one test to another. The helpers read voice snapshots and change nothing in the
// engine.
class ReferenceEngineMidi : public ::testing::Test
{
protected:
    void SetUp () override { engine.prepare (kTestSampleRate, kTestBlockSize); }

    // The voices sounding (key down, sustained or releasing), as (channel, note).
    std::vector<std::pair<int, int>> soundingNotes () const
    {
        std::vector<std::pair<int, int>> notes;
        for (int v = 0; v < ReferenceEngine::kMaxVoiceCount; ++v)
        {
            const VoiceInfo info = engine.voiceInfo (v);
            if (info.active)
                notes.emplace_back (info.channel, info.note);
        }
        return notes;
    }

    // A voice still fading after its key went up counts as sounding here, because soundingNotes
    // filters on active alone. False therefore means the voice has ended or was taken by another
    // note.
    bool isSounding (int channel, int note) const
    {
        for (const auto& n : soundingNotes ())
            if (n == std::make_pair (channel, note))
                return true;
        return false;
    }

    // Returns a copy of the first active match, taken at the time of the call, so a test must call
    // again after sending events. Without a match it returns a value-initialised VoiceInfo.
    const VoiceInfo voiceOf (int channel, int note) const
    {
        for (int v = 0; v < ReferenceEngine::kMaxVoiceCount; ++v)
        {
            const VoiceInfo info = engine.voiceInfo (v);
            if (info.active && info.channel == channel && info.note == note)
                return info;
        }
        return {};
    }

    ReferenceEngine engine;
};

TEST_F (ReferenceEngineMidi, NoteOnStartsAVoiceAndVelocityZeroReleasesIt)
{
    sendNoteOn (engine, 4, 64, 90);
    ASSERT_EQ (engine.activeVoiceCount (), 1);
    VoiceInfo info = voiceOf (4, 64);
    EXPECT_TRUE (info.active);
    EXPECT_TRUE (info.keyDown);
    // Lets the note sound for 256 frames, so the release below acts on a voice that is already
    // under way.
    renderFrames (engine, 256);

    // MIDI defines a note-on with velocity 0 as a note-off.
    sendNoteOn (engine, 4, 64, 0);
    info = voiceOf (4, 64);
    EXPECT_FALSE (info.keyDown);
    EXPECT_TRUE (info.releasing);
}

TEST_F (ReferenceEngineMidi, NoteOffOnlyReleasesItsOwnChannelAndKey)
{
    // The three notes overlap in pairs: two share key 60 and two share channel 0. Matching by key
    // alone or by channel alone would release one voice too many.
    sendNoteOn (engine, 0, 60);
    sendNoteOn (engine, 1, 60);
    sendNoteOn (engine, 0, 62);
    sendNoteOff (engine, 1, 60);
    EXPECT_TRUE (voiceOf (0, 60).keyDown);
    EXPECT_TRUE (voiceOf (0, 62).keyDown);
    EXPECT_FALSE (voiceOf (1, 60).keyDown);
}

TEST_F (ReferenceEngineMidi, RunningStatusRealTimeBytesAndSysExAreHandled)
{
    // 0x91 is a note-on for channel index 1. The clock byte 0xF8 falls between two notes and must
    // not cancel the running status, so 64 100 and 67 100 still start notes.
    const uint8_t notesOn[] {0x91, 60, 100, 0xF8, 64, 100, 67, 100};
    engine.handleMidi (notesOn, sizeof (notesOn));
    EXPECT_EQ (engine.activeVoiceCount (), 3);
    EXPECT_TRUE (isSounding (1, 60) && isSounding (1, 64) && isSounding (1, 67));

    const uint8_t offByRunningVelocityZero[] {0x91, 60, 0, 64, 0};
    engine.handleMidi (offByRunningVelocityZero, sizeof (offByRunningVelocityZero));
    EXPECT_FALSE (voiceOf (1, 60).keyDown);
    EXPECT_FALSE (voiceOf (1, 64).keyDown);
    EXPECT_TRUE (voiceOf (1, 67).keyDown);

    // Data inside a system exclusive message is not a note.
    const uint8_t sysExThenNote[] {0xF0, 0x7E, 0x10, 0x20, 0xF7, 0x92, 50, 80};
    engine.handleMidi (sysExThenNote, sizeof (sysExThenNote));
    // No frames were rendered since the releases, so the voices of 60 and 64 are still active: 3
    // from before plus note 50 make 4. Exclusive data taken for a note would raise the count.
    EXPECT_EQ (engine.activeVoiceCount (), 4);
    EXPECT_TRUE (isSounding (2, 50));
    EXPECT_FALSE (isSounding (2, 0x10));
}

TEST_F (ReferenceEngineMidi, AMessageMayBeSplitOverCalls)
{
    // Status and key arrive without the velocity, so the parser has to keep the partial message
    // until the next call and must not start a voice early.
    const uint8_t first[] {0x93, 70};
    const uint8_t second[] {110};
    engine.handleMidi (first, 2);
    EXPECT_EQ (engine.activeVoiceCount (), 0);
    engine.handleMidi (second, 1);
    EXPECT_TRUE (isSounding (3, 70));
}

TEST_F (ReferenceEngineMidi, MalformedInputIsIgnored)
{
    // 60 and 100 come before any status byte, so they belong to no message. Song position (0xF2)
    // takes two data bytes, program change (0xC0) and channel pressure (0xD0) one each; none of
    // them starts a voice.
    const uint8_t stray[] {60, 100, 0xF2, 1, 2, 0xC0, 5, 0xD0, 9};
    engine.handleMidi (stray, sizeof (stray));
    // A null pointer with a positive length, then a valid pointer with a negative one: both calls
    // must return without starting a voice.
    engine.handleMidi (nullptr, 5);
    engine.handleMidi (stray, -1);
    EXPECT_EQ (engine.activeVoiceCount (), 0);
}

TEST_F (ReferenceEngineMidi, TheSameKeyAgainRetriggersItsVoice)
{
    sendNoteOn (engine, 0, 60);
    renderFrames (engine, 1024);
    sendNoteOff (engine, 0, 60);
    renderFrames (engine, 256);
    sendNoteOn (engine, 0, 60);
    // One voice, not two: the second note-on takes over the voice that was releasing the same key.
    EXPECT_EQ (engine.activeVoiceCount (), 1);
    EXPECT_TRUE (voiceOf (0, 60).keyDown);
}

TEST_F (ReferenceEngineMidi, SustainHoldsNotesUntilThePedalIsReleased)
{
    // The waits below are derived from the engine's current release time, so they follow a change
    // of its default.
    const double release = engine.parameter (kAmpRelease);
    sendControlChange (engine, 2, 64, 127);
    sendNoteOn (engine, 2, 60);
    sendNoteOn (engine, 3, 60); // another channel: its pedal is up
    renderFrames (engine, 2048);
    sendNoteOff (engine, 2, 60);
    sendNoteOff (engine, 3, 60);

    // Longer than a full release, so the note on channel 3 has ended while the pedal still holds
    // the one on channel 2.
    renderFrames (engine, secondsToFrames (release + 0.05));
    ASSERT_TRUE (isSounding (2, 60));
    EXPECT_TRUE (voiceOf (2, 60).sustained);
    EXPECT_FALSE (voiceOf (2, 60).releasing);
    EXPECT_FALSE (isSounding (3, 60));
    const StereoBuffer held = renderFrames (engine, 1024);
    EXPECT_GT (rms (held.left), 1e-3);

    sendControlChange (engine, 2, 64, 0);
    EXPECT_TRUE (voiceOf (2, 60).releasing);
    renderFrames (engine, secondsToFrames (release + 0.01));
    EXPECT_EQ (engine.activeVoiceCount (), 0);
}

TEST_F (ReferenceEngineMidi, AKeyPressedAgainUnderThePedalIsHeldByTheKey)
{
    sendControlChange (engine, 0, 64, 127);
    sendNoteOn (engine, 0, 60);
    sendNoteOff (engine, 0, 60);
    sendNoteOn (engine, 0, 60);
    // The second note-on made the voice key-held again, so lifting the pedal has nothing to
    // release.
    sendControlChange (engine, 0, 64, 0);
    EXPECT_TRUE (voiceOf (0, 60).keyDown);
    EXPECT_FALSE (voiceOf (0, 60).releasing);
}

TEST_F (ReferenceEngineMidi, EveryVoiceSoundsAndTheNextNoteStealsTheOldest)
{
    const int voices = kDefaultPolyphony;
    ASSERT_GE (voices, 16);
    for (int i = 0; i < voices; ++i)
    {
        // Each note has its own key, which keeps the later checks unambiguous. Keys must stay
        // below 128, so this numbering works for up to 88 voices.
        sendNoteOn (engine, i % 16, 40 + i);
        // Spaces the starts 64 frames apart, so the first note is clearly the oldest.
        renderFrames (engine, 64);
    }
    EXPECT_EQ (engine.activeVoiceCount (), voices);
    for (int i = 0; i < voices; ++i)
        EXPECT_TRUE (isSounding (i % 16, 40 + i)) << i;
    const StereoBuffer all = renderFrames (engine, 2048);
    EXPECT_GT (rms (all.left), 1e-3);
    EXPECT_LE (peak (all.left), 1.f);

    sendNoteOn (engine, 5, 100);
    EXPECT_EQ (engine.activeVoiceCount (), voices);
    EXPECT_TRUE (isSounding (5, 100));
    EXPECT_FALSE (isSounding (0, 40)); // the oldest
    for (int i = 1; i < voices; ++i)
        EXPECT_TRUE (isSounding (i % 16, 40 + i)) << i;
}

TEST_F (ReferenceEngineMidi, StealingPrefersAReleasedVoiceOverHeldOnes)
{
    const int voices = kDefaultPolyphony;
    for (int i = 0; i < voices; ++i)
        sendNoteOn (engine, 0, 40 + i);
    renderFrames (engine, 1024);
    // Note 47 is the eighth one started, neither the oldest nor the newest, so its release is what
    // singles it out for stealing.
    sendNoteOff (engine, 0, 47);
    renderFrames (engine, 256);

    sendNoteOn (engine, 1, 100);
    EXPECT_TRUE (isSounding (1, 100));
    EXPECT_FALSE (isSounding (0, 47));
    EXPECT_TRUE (isSounding (0, 40)); // the oldest held note stays
}

TEST_F (ReferenceEngineMidi, PortamentoGlidesFromTheChannelsLastNote)
{
    // Controller 65 switches portamento on and controller 5 sets its time; both apply to channel 6
    // here.
    sendControlChange (engine, 6, 65, 127);
    sendControlChange (engine, 6, 5, 90); // about one second
    sendNoteOn (engine, 6, 60);
    renderFrames (engine, 256);
    sendNoteOn (engine, 6, 72);
    renderFrames (engine, 16);
    const double start = voiceOf (6, 72).frequencyHz;
    // 3 % is about half a semitone, so the glide must still be close to note 60 after 16 frames,
    // far from the 523 Hz of note 72.
    EXPECT_NEAR (start, noteHz (60), noteHz (60) * 0.03);

    renderFrames (engine, secondsToFrames (0.4));
    const double during = voiceOf (6, 72).frequencyHz;
    // The bounds lie one semitone inside the two ends, so they show a glide in progress without
    // fixing its curve.
    EXPECT_GT (during, noteHz (61));
    EXPECT_LT (during, noteHz (71));

    renderFrames (engine, secondsToFrames (1.0));
    EXPECT_NEAR (voiceOf (6, 72).frequencyHz, noteHz (72), noteHz (72) * 0.002);
}

TEST_F (ReferenceEngineMidi, WithoutPortamentoANoteStartsAtItsPitch)
{
    sendControlChange (engine, 6, 5, 90); // a time alone does not switch it on
    sendNoteOn (engine, 6, 60);
    renderFrames (engine, 256);
    sendNoteOn (engine, 6, 72);
    renderFrames (engine, 16);
    EXPECT_NEAR (voiceOf (6, 72).frequencyHz, noteHz (72), noteHz (72) * 0.002);
}

TEST_F (ReferenceEngineMidi, PortamentoControlGlidesTheNextNoteFromItsKey)
{
    sendControlChange (engine, 9, 5, 64); // about half a second
    // The value of controller 84 is the key to glide from, here 48. Controller 65 stays off, so
    // the glide comes from this message alone.
    sendControlChange (engine, 9, 84, 48);
    sendNoteOn (engine, 9, 60);
    renderFrames (engine, 16);
    EXPECT_NEAR (voiceOf (9, 60).frequencyHz, noteHz (48), noteHz (48) * 0.03);
    renderFrames (engine, secondsToFrames (0.7));
    EXPECT_NEAR (voiceOf (9, 60).frequencyHz, noteHz (60), noteHz (60) * 0.002);

    // Only the next note: the one after starts at its own pitch.
    sendNoteOn (engine, 9, 64);
    renderFrames (engine, 16);
    EXPECT_NEAR (voiceOf (9, 64).frequencyHz, noteHz (64), noteHz (64) * 0.002);
}

TEST_F (ReferenceEngineMidi, PanMovesTheChannelBetweenTheSpeakers)
{
    // Without spread, the level difference between the sides comes from the pan alone.
    engine.setParameter (kStereoSpread, 0.f);
    struct Case
    {
        int value;
        double minLeftOverRight;
        double maxLeftOverRight;
    };
    const Case cases[] {{0, 100.0, 1e30}, {64, 0.99, 1.01}, {127, 0.0, 0.01}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // Ends the note of the previous case, which would otherwise mix into this measurement.
        engine.reset ();
        sendControlChange (engine, 1, 10, c.value);
        sendNoteOn (engine, 1, 57);
        const StereoBuffer out = renderFrames (engine, 4096);
        // The floor of 1e-30 avoids a division by zero when the right side is silent. A left level
        // of up to 1 then gives at most 1e30, the upper bound of the first case.
        const double ratio = rms (out.left, 2048) / std::max (rms (out.right, 2048), 1e-30);
        EXPECT_GE (ratio, c.minLeftOverRight);
        EXPECT_LE (ratio, c.maxLeftOverRight);
    }
}

// The master channel's pan moves the notes of the channels that have no
// pan of their own; a channel that sets one keeps it.
TEST_F (ReferenceEngineMidi, TheMasterChannelsPanMovesChannelsWithoutAPanOfTheirOwn)
{
    engine.setParameter (kStereoSpread, 0.f);
    sendControlChange (engine, kMasterChannel, 10, 0);
    sendControlChange (engine, 6, 10, 127);
    auto leftOverRight = [this] (int channel) {
        // Clears the previous note but keeps both pan settings, so sending them once before the
        // three measurements is enough.
        engine.reset ();
        sendNoteOn (engine, channel, 57);
        const StereoBuffer out = renderFrames (engine, 4096);
        return rms (out.left, 2048) / std::max (rms (out.right, 2048), 1e-30);
    };
    EXPECT_GT (leftOverRight (kMasterChannel), 100.0);
    EXPECT_GT (leftOverRight (4), 100.0) << "a channel without pan follows the master channel";
    EXPECT_LT (leftOverRight (6), 0.01) << "a channel with its own pan keeps it";
}

TEST_F (ReferenceEngineMidi, AllSoundOffSilencesOnlyItsChannelAtOnce)
{
    sendNoteOn (engine, 0, 60);
    sendNoteOn (engine, 1, 64);
    renderFrames (engine, 1024);
    sendControlChange (engine, 0, 120, 0);
    renderFrames (engine, secondsToFrames (0.01));
    // A voice in release would still count as sounding, so this asks for the voice to be gone
    // within 10 ms, not merely let go.
    EXPECT_FALSE (isSounding (0, 60));
    EXPECT_TRUE (voiceOf (1, 64).keyDown);
}

TEST_F (ReferenceEngineMidi, AllNotesOffReleasesTheChannelsKeysButRespectsThePedal)
{
    sendNoteOn (engine, 0, 60);
    sendNoteOn (engine, 1, 64);
    sendControlChange (engine, 1, 64, 127);
    sendControlChange (engine, 0, 123, 0);
    // The same message gives two results: channel 0 starts its release, while the pedal on channel
    // 1 turns the held key into a sustained note.
    sendControlChange (engine, 1, 123, 0);
    EXPECT_TRUE (voiceOf (0, 60).releasing);
    EXPECT_TRUE (voiceOf (1, 64).sustained);
    EXPECT_FALSE (voiceOf (1, 64).releasing);
}

TEST_F (ReferenceEngineMidi, ResetSilencesAndForgetsNotesButKeepsControllerSettings)
{
    sendControlChange (engine, 0, 64, 127);
    sendControlChange (engine, 0, 65, 127);
    // With the longest portamento time, a glide from note 48 would still be near 131 Hz after 16
    // frames instead of 523 Hz, so a remembered note would show clearly.
    sendControlChange (engine, 0, 5, 127);
    sendNoteOn (engine, 0, 48);
    engine.reset ();
    EXPECT_EQ (engine.activeVoiceCount (), 0);

    // No glide from the note before the reset, and the pedal still holds.
    sendNoteOn (engine, 0, 72);
    renderFrames (engine, 16);
    EXPECT_NEAR (voiceOf (0, 72).frequencyHz, noteHz (72), noteHz (72) * 0.002);
    sendNoteOff (engine, 0, 72);
    // The pedal was pressed before the reset and not sent again, so a sustained note proves the
    // setting survived.
    EXPECT_TRUE (voiceOf (0, 72).sustained);
}

} // namespace
} // namespace Pelmora::reference
