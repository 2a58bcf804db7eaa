// Reading Standard MIDI Files: times through the tempo map, the event kinds
// kept, the files read as timidity reads them (type 2, SMPTE timing, RMID,
// damaged headers and files cut short, with a warning), and clean refusals
// of files that are missing, no MIDI or broken inside.
#include "rendersupport/midifile.h"
#include "scratchdirectory.h"
#include "smfbuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <random>
#include <vector>

namespace Pelmora::render {
namespace {

using test::Bytes;
using test::kTicksPerQuarter;
using test::midiFile;
using test::Track;

// Seconds. One tick at 120 bpm lasts about 1 ms (0.5 s / 480), so a time that is off by a single
// tick fails by a wide margin, while rounding in the tempo sums passes.
constexpr double kTimeTolerance = 1e-9;

// Type 0: 120 bpm for two beats, then 60 bpm. Every kind of channel message,
// running status, and things the reader leaves out (program change, system
// exclusive, a text event).
Bytes typeZeroFile ()
{
    // Ticks are absolute positions from the start of the track, not deltas. The tempo change at
    // 960 splits the sum: tick 1440 is 960 ticks at 0.5 s per 480 plus 480 ticks at 1.0 s per 480,
    // which gives 2.0 s. The bytes without a status at 2160 rely on the 0xE3 before them, so no
    // other message may be put between the two. Bend values are low seven bits first: 0x00, 0x40
    // is 64 * 128 = 8192.
    Track track;
    track.tempo (0, 500000)
        .at (0, {0x90, 60, 100})                   // 0.0 s
        .at (0, {0xC0, 5})                         // program change: carried, to be counted
        .at (480, {0x80, 60, 30})                  // 0.5 s
        .tempo (960, 1000000)                      // 1.0 s: 60 bpm from here
        .at (1440, {0xB3, 74, 100})                // 2.0 s
        .at (1440, {0xF0, 0x03, 0x7E, 0x01, 0xF7}) // system exclusive: left out
        .at (1920, {0xE3, 0x00, 0x40})             // 3.0 s: bend 8192
        .at (2160, {0x7F, 0x7F})                   // 3.5 s: running status, bend 16383
        .at (2400, {0xFF, 0x01, 0x02, 'h', 'i'})   // text: left out
        .at (2400, {0xD5, 90})                     // 4.0 s: channel pressure
        .at (2640, {0x9F, 64, 0})                  // 4.5 s: note-on velocity 0
        .at (2640, {0xA2, 61, 44})                 // 4.5 s: polyphonic pressure
        .end (2880);                               // 5.0 s
    return midiFile (0, {track});
}

// Type 1: the tempo map in its own track, notes in two others.
Bytes typeOneFile ()
{
    // The note tracks hold no tempo of their own, so their times come out right only if this
    // track's map is applied to them. The change at 960 falls between their events, so both tempos
    // count.
    Track tempoMap;
    tempoMap.tempo (0, 500000).tempo (960, 250000).end (1920);
    Track first;
    first.at (0, {0x91, 48, 80}).at (1440, {0x81, 48, 0}).end (1440);
    Track second;
    // Tick 1200 lies before the first track's note-off at 1440, so tracks merely joined end to end
    // would give the wrong order.
    second.at (480, {0x92, 67, 90}).at (1200, {0xB2, 1, 64}).at (1920, {0x82, 67, 0}).end (1920);
    return midiFile (1, {tempoMap, first, second});
}

// Uses EXPECT because a fatal ASSERT returns without a value and does not compile in a function
// that returns one. After a failed read the caller goes on with whatever the sequence holds, and
// its own checks then fail too.
MidiSequence readOrFail (const Bytes& file)
{
    MidiSequence sequence;
    std::string error;
    EXPECT_TRUE (readMidiData (file.data (), file.size (), sequence, error)) << error;
    return sequence;
}

// One row of an expected event list. data1 is the note, controller or program number, and 0 for
// kinds that have none (pitch bend, channel pressure). value is the velocity, controller value,
// pressure or 14-bit bend, and 0 for a program change.
struct ExpectedEvent
{
    double time;
    MidiEventKind kind;
    int channel, data1, value;
};

// Compares position by position, so the order of events at equal times is checked as well.
void expectEvents (const MidiSequence& sequence, const std::vector<ExpectedEvent>& expected)
{
    // The loop indexes both lists by the expected size, so unequal sizes must stop here. A fatal
    // failure leaves this helper but not the test that called it.
    ASSERT_EQ (sequence.events.size (), expected.size ());
    for (size_t i = 0; i < expected.size (); ++i)
    {
        SCOPED_TRACE ("event " + std::to_string (i));
        const MidiEvent& event = sequence.events[i];
        EXPECT_NEAR (event.timeSeconds, expected[i].time, kTimeTolerance);
        EXPECT_EQ (event.kind, expected[i].kind);
        EXPECT_EQ (event.channel, expected[i].channel);
        EXPECT_EQ (event.data1, expected[i].data1);
        EXPECT_EQ (event.value, expected[i].value);
    }
}

// Besides the times this pins two conversions: the note-on with velocity 0 on channel 15 arrives
// as a note-off with the default release velocity, and the program number sits in data1.
TEST (MidiFileTest, TypeZeroGivesEveryChannelMessageAtItsTempoMappedTime)
{
    const MidiSequence sequence = readOrFail (typeZeroFile ());
    expectEvents (sequence, {
                                {0.0, MidiEventKind::noteOn, 0, 60, 100},
                                {0.0, MidiEventKind::programChange, 0, 5, 0},
                                {0.5, MidiEventKind::noteOff, 0, 60, 30},
                                {2.0, MidiEventKind::controlChange, 3, 74, 100},
                                {3.0, MidiEventKind::pitchBend, 3, 0, 8192},
                                {3.5, MidiEventKind::pitchBend, 3, 0, 16383},
                                {4.0, MidiEventKind::channelPressure, 5, 0, 90},
                                {4.5, MidiEventKind::noteOff, 15, 64, kDefaultReleaseVelocity},
                                {4.5, MidiEventKind::polyPressure, 2, 61, 44},
                            });
    // The length comes from the end-of-track event, not from the last message at 4.5 s: 1.0 s up
    // to tick 960, then (2880 - 960) / 480 * 1.0 s = 4.0 s.
    EXPECT_NEAR (sequence.durationSeconds, 5.0, kTimeTolerance);
    // System exclusive messages are missing from the events but still counted.
    EXPECT_EQ (sequence.systemExclusive, 1);
    EXPECT_FALSE (sequence.cutShort);
}

// Ticks after 960 run at 0.25 s per 480, so 1200 is 1.0 + 240 / 480 * 0.25 = 1.125 s. The two note
// tracks interleave in the result, each event keeping the channel of its status byte.
TEST (MidiFileTest, TypeOneMergesTracksInTimeOrderUnderTheSharedTempoMap)
{
    const MidiSequence sequence = readOrFail (typeOneFile ());
    // 120 bpm to tick 960 (1.0 s), then 240 bpm: tick 1200 is 1.125 s,
    // 1440 is 1.25 s, 1920 is 1.5 s.
    expectEvents (sequence, {
                                {0.0, MidiEventKind::noteOn, 1, 48, 80},
                                {0.5, MidiEventKind::noteOn, 2, 67, 90},
                                {1.125, MidiEventKind::controlChange, 2, 1, 64},
                                {1.25, MidiEventKind::noteOff, 1, 48, 0},
                                {1.5, MidiEventKind::noteOff, 2, 67, 0},
                            });
    EXPECT_NEAR (sequence.durationSeconds, 1.5, kTimeTolerance);
}

TEST (MidiFileTest, ReadsFromDiskAndNamesTheFileInErrors)
{
    test::ScratchDirectory scratch;
    ASSERT_TRUE (scratch.valid ());
    const std::string good = scratch.path ("song.mid");
    const Bytes file = typeOneFile ();
    // Binary mode keeps a byte of value 10 from being rewritten on platforms that translate line
    // ends.
    FILE* out = std::fopen (good.c_str (), "wb");
    ASSERT_NE (out, nullptr);
    std::fwrite (file.data (), 1, file.size (), out);
    // Closing flushes the buffered bytes. Without it the read below could find an empty or partial
    // file.
    std::fclose (out);

    MidiSequence sequence;
    std::string error;
    ASSERT_TRUE (readMidiFile (good, sequence, error)) << error;
    EXPECT_EQ (sequence.events.size (), 5u);

    struct Case
    {
        std::string path;
        const char* reason;
    };
    // The reasons are the system's own error texts, so the wording depends on the platform and its
    // language settings.
    const Case cases[] = {
        {scratch.path ("missing.mid"), "No such file or directory"},
        {scratch.path (""), "Is a directory"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.path);
        // Filled with three events beforehand, so that the check for an empty list shows a failed
        // read clearing old contents, not a list that was empty all along.
        sequence.events.assign (3, MidiEvent {});
        EXPECT_FALSE (readMidiFile (c.path, sequence, error));
        // The path in the message also tells this error from one left in the string by the case
        // before.
        EXPECT_NE (error.find ("cannot read MIDI file '" + c.path + "'"), std::string::npos) << error;
        EXPECT_NE (error.find (c.reason), std::string::npos) << error;
        EXPECT_EQ (error.find ('\n'), std::string::npos);
        EXPECT_TRUE (sequence.events.empty ());
    }
}

// Takes the file by value, so the caller's bytes stay as they are and calls can be nested. An
// index past the end throws from at (). In the header, byte 9 is the low byte of the type and 12
// and 13 are the division.
Bytes withByte (Bytes file, size_t index, uint8_t value)
{
    file.at (index) = value;
    return file;
}

TEST (MidiFileTest, MalformedFilesAreRefusedWithAReasonAndWithoutNoise)
{
    const Bytes good = typeZeroFile ();
    Track noStatus;
    // 60 is below 0x80, hence a data byte, and no earlier message has set a running status it
    // could belong to.
    noStatus.at (0, {60, 100}).end (10);
    Track systemMessage;
    systemMessage.at (0, {0xF8}).end (10);
    Track badDelta;
    // Has no end-of-track event, so the file stops right after these four bytes of track data
    // (delta, status, note, velocity) and more can be appended to the track.
    badDelta.at (0, {0x90, 60, 100});
    Track badDataByte;
    badDataByte.at (0, {0x90, 60, 0xC0}).end (10);
    Bytes fiveByteDelta = midiFile (0, {badDelta});
    // Four bytes with the continuation bit and then a fifth, where the format allows a delta time
    // four bytes at most. The end-of-track event behind it is well formed, so the delta is the
    // only thing wrong.
    const Bytes overlong = {0x81, 0x81, 0x81, 0x81, 0x01, 0xFF, 0x2F, 0x00};
    fiveByteDelta.insert (fiveByteDelta.end (), overlong.begin (), overlong.end ());
    // Byte 21 is the low byte of the track length, after the 14-byte header, the four letters of
    // the chunk name and three higher length bytes. It becomes 4 + 8 = 12, so the appended bytes
    // count as track data.
    fiveByteDelta[21] = static_cast<uint8_t> (4 + overlong.size ());

    struct Case
    {
        const char* name;
        Bytes file;
        const char* reason;
    };
    // Each row breaks one thing. 0xE9 is -23 as a signed byte, not one of the SMPTE rates 24, 25,
    // 29 and 30, while 0xE7 is -25 and valid, which leaves the zero pulse count as that row's
    // fault. A header that announces no tracks and one that announces a track which never follows
    // get different reasons.
    const Case cases[] = {
        {"empty", {}, "not a Standard MIDI File"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'}, "not a Standard MIDI File"},
        {"type 7", withByte (good, 9, 7), "unknown MIDI file type 7"},
        {"SMPTE at 23 frames per second", withByte (good, 12, 0xE9), "invalid SMPTE time division"},
        {"SMPTE with no pulses per frame", withByte (withByte (good, 12, 0xE7), 13, 0), "invalid SMPTE time division"},
        {"RMID without a data chunk",
         {'R', 'I', 'F', 'F', 12, 0, 0, 0, 'R', 'M', 'I', 'D', 'L', 'I', 'S', 'T', 0, 0, 0, 0},
         "without a data chunk"},
        {"division 0", midiFile (0, {Track ().end (0)}, 0), "time division"},
        {"no tracks", midiFile (1, {}), "no tracks"},
        {"header only", midiFile (1, {}, kTicksPerQuarter, 1), "no track found"},
        {"data byte without status", midiFile (0, {noStatus}), "track 1: data byte without a status byte"},
        {"system message in a track", midiFile (0, {systemMessage}), "track 1: system message"},
        {"status byte as data", midiFile (0, {badDataByte}), "track 1: malformed channel message"},
        {"five-byte delta time", fiveByteDelta, "track 1: truncated or invalid delta time"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        MidiSequence sequence;
        std::string error;
        // Googletest allows one capture of stderr at a time, so each start needs its matching
        // GetCapturedStderr before the next round.
        testing::internal::CaptureStderr ();
        const bool read = readMidiData (c.file.data (), c.file.size (), sequence, error);
        const std::string noise = testing::internal::GetCapturedStderr ();
        EXPECT_FALSE (read);
        EXPECT_NE (error.find (c.reason), std::string::npos) << error;
        EXPECT_EQ (noise, "");
    }
}

// Every field has to match, with the time inside the tolerance, because the tempo sums are
// floating point.
bool sameEvent (const MidiEvent& a, const MidiEvent& b)
{
    return std::fabs (a.timeSeconds - b.timeSeconds) < kTimeTolerance && a.kind == b.kind && a.channel == b.channel &&
           a.data1 == b.data1 && a.value == b.value;
}

TEST (MidiFileTest, EveryTruncationReadsWhatItHoldsWithAWarningOrIsRefused)
{
    // The second file adds cuts that fall between tracks, which a single track cannot show.
    for (const Bytes& file : {typeZeroFile (), typeOneFile ()})
    {
        const MidiSequence whole = readOrFail (file);
        int readCuts = 0;
        for (size_t length = 0; length < file.size (); ++length)
        {
            SCOPED_TRACE ("length " + std::to_string (length));
            // A copy of just that length, so a reader that runs past the end
            // reads outside the buffer rather than the rest of the file.
            const Bytes cut (file.begin (), file.begin () + static_cast<std::ptrdiff_t> (length));
            MidiSequence sequence;
            std::string error;
            std::string warning;
            testing::internal::CaptureStderr ();
            const bool read = readMidiData (cut.data (), cut.size (), sequence, error, &warning);
            EXPECT_EQ (testing::internal::GetCapturedStderr (), "");
            // 22 is the 14-byte file header plus the 8-byte header of the first track. From 23
            // bytes on there is track data, and a refusal is a failure.
            if (!read)
            {
                // Only a cut before the first track's data leaves nothing.
                EXPECT_LE (length, 22u) << error;
                EXPECT_FALSE (error.empty ());
                continue;
            }
            ++readCuts;
            // A cut between tracks shows only as a track missing.
            EXPECT_TRUE (warning.find ("cut short") != std::string::npos ||
                         warning.find ("header announces") != std::string::npos)
                << warning;
            EXPECT_EQ (warning.find ('\n'), std::string::npos);
            // What was read is what the whole file has up to the cut.
            for (const MidiEvent& event : sequence.events)
                EXPECT_TRUE (std::any_of (whole.events.begin (), whole.events.end (),
                                          [&] (const MidiEvent& other) { return sameEvent (event, other); }))
                    << "an event at " << event.timeSeconds << " s that the whole file does not have";
            EXPECT_LE (sequence.events.size (), whole.events.size ());
        }
        // At most the 23 lengths from 0 to 22 may be refused, so any file longer than 46 bytes
        // passes this by a clear margin. It keeps the loop from passing without having read
        // anything.
        EXPECT_GT (readCuts, static_cast<int> (file.size ()) / 2);
    }
}

// A file whose events are those of typeOneFile (), at the same times.
void expectTypeOneEvents (const MidiSequence& sequence)
{
    expectEvents (sequence, {
                                {0.0, MidiEventKind::noteOn, 1, 48, 80},
                                {0.5, MidiEventKind::noteOn, 2, 67, 90},
                                {1.125, MidiEventKind::controlChange, 2, 1, 64},
                                {1.25, MidiEventKind::noteOff, 1, 48, 0},
                                {1.5, MidiEventKind::noteOff, 2, 67, 0},
                            });
}

// Wraps a MIDI file in a RIFF container, with another chunk ahead of the data chunk that a reader
// has to skip. That chunk is 3 bytes long and so carries a pad byte; a reader that ignores the
// padding looks for the next chunk one byte too early.
Bytes rmidWrapped (const Bytes& midi)
{
    Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0,   0,   'R', 'M', 'I', 'D', 'I', 'N',
                 'F', 'O', 3,   0,   0, 0, 'a', 'b', 'c', 0,   'd', 'a', 't', 'a'};
    // RIFF sizes are little-endian, unlike the big-endian ones inside the MIDI file: 260 is
    // written as 4, 1, 0, 0.
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<uint8_t> (midi.size () >> (8 * i)));
    out.insert (out.end (), midi.begin (), midi.end ());
    // The size leaves out the first 8 bytes (the letters RIFF and the size itself). It can be
    // filled in only once everything is appended.
    const auto riffSize = static_cast<uint32_t> (out.size () - 8);
    for (size_t i = 0; i < 4; ++i)
        out[4 + i] = static_cast<uint8_t> (riffSize >> (8 * i));
    return out;
}

TEST (MidiFileTest, RmidFilesAndWrongTrackCountsReadAsTheFileTheyHold)
{
    std::string error;
    std::string warning;
    MidiSequence sequence;
    // The two temporaries have equal contents, and the first lives until the full expression ends,
    // so the pointer stays valid during the read.
    ASSERT_TRUE (readMidiData (rmidWrapped (typeOneFile ()).data (), rmidWrapped (typeOneFile ()).size (), sequence,
                               error, &warning))
        << error;
    expectTypeOneEvents (sequence);
    EXPECT_EQ (warning, "");

    // The header's count is overruled by the tracks there are, either way.
    for (int declared : {1, 2, 5, 0})
    {
        SCOPED_TRACE ("declared " + std::to_string (declared));
        Bytes file = typeOneFile ();
        // Bytes 10 and 11 are the track count, high byte first. The message must repeat the
        // declared number, so a warning left over from the previous round cannot match.
        file[10] = 0;
        file[11] = static_cast<uint8_t> (declared);
        ASSERT_TRUE (readMidiData (file.data (), file.size (), sequence, error, &warning)) << error;
        expectTypeOneEvents (sequence);
        EXPECT_NE (warning.find ("header announces " + std::to_string (declared) + " track(s), found 3"),
                   std::string::npos)
            << warning;
    }
}

TEST (MidiFileTest, TypeTwoPlaysItsPatternsOneAfterTheOther)
{
    // Pattern 1: 1 s at 60 bpm; pattern 2 sets no tempo, so it runs at 120
    // bpm from 1.0 s; pattern 3 starts at 2.0 s.
    Track first;
    // The pattern lasts until its end-of-track at tick 480, which is 1.0 s at this tempo, although
    // its last note stops at 0.5 s. The next pattern starts from that end.
    first.tempo (0, 1000000).at (0, {0x90, 60, 100}).at (240, {0x80, 60, 0}).end (480);
    Track second;
    // If the tempo of the first pattern carried over, this note-off would come at 2.0 s and not at
    // 1.5 s.
    second.at (0, {0x91, 62, 100}).at (480, {0x81, 62, 0}).end (960);
    Track third;
    third.at (240, {0xB2, 7, 90}).end (480);
    const MidiSequence sequence = readOrFail (midiFile (2, {first, second, third}));
    expectEvents (sequence, {
                                {0.0, MidiEventKind::noteOn, 0, 60, 100},
                                {0.5, MidiEventKind::noteOff, 0, 60, 0},
                                {1.0, MidiEventKind::noteOn, 1, 62, 100},
                                {1.5, MidiEventKind::noteOff, 1, 62, 0},
                                {2.25, MidiEventKind::controlChange, 2, 7, 90},
                            });
    EXPECT_NEAR (sequence.durationSeconds, 2.5, kTimeTolerance);
}

TEST (MidiFileTest, SmpteTimingCountsPulsesPerFrame)
{
    struct Case
    {
        uint8_t framesPerSecondByte; // the division's high byte, negative
        uint8_t pulsesPerFrame;
        double secondsPerPulse;
    };
    // The high byte is the negative frame rate: 0xE8 is -24, and with 4 pulses per frame one pulse
    // is 1 / 96 s. The digits of 1.001001 matter: 1.001 would move pulse 1000 by about 4e-7 s, far
    // outside the tolerance.
    const Case cases[] = {
        {0xE8, 4, 1.0 / 96.0},         // 24 frames per second
        {0xE7, 40, 1.0 / 1000.0},      // 25: milliseconds
        {0xE3, 80, 1.001001 / 2400.0}, // 29.97 (drop frame): 30 frames in 1.001001 s
        {0xE2, 100, 1.0 / 3000.0},     // 30
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.framesPerSecondByte));
        Track track;
        // A tempo event means nothing under SMPTE timing.
        track.at (0, {0x90, 60, 100}).tempo (100, 250000).at (1000, {0x80, 60, 0}).at (3000, {0xB0, 1, 2}).end (3000);
        // The shift is done in int and binds tighter than the or: 0xE7 and 40 make 0xE728.
        const uint16_t division = static_cast<uint16_t> (c.framesPerSecondByte << 8 | c.pulsesPerFrame);
        const MidiSequence sequence = readOrFail (midiFile (0, {track}, division));
        expectEvents (sequence, {
                                    {0.0, MidiEventKind::noteOn, 0, 60, 100},
                                    {1000 * c.secondsPerPulse, MidiEventKind::noteOff, 0, 60, 0},
                                    {3000 * c.secondsPerPulse, MidiEventKind::controlChange, 0, 1, 2},
                                });
    }
}

TEST (MidiFileTest, RandomlyDamagedFilesEitherReadCleanlyOrFail)
{
    const Bytes original = typeOneFile ();
    // The fixed seed gives the same damage on every run, so a failing round number can be
    // reproduced.
    std::mt19937 random (20240611);
    int accepted = 0;
    for (int round = 0; round < 4000; ++round)
    {
        Bytes damaged = original;
        const int changes = 1 + static_cast<int> (random () % 4);
        // Damage starts at byte 14, which leaves the file header whole but can hit track names and
        // lengths. Two changes may land on one byte or write the value already there. The number
        // and order of calls to random () decide every later round, so an extra call changes the
        // whole series.
        for (int i = 0; i < changes; ++i)
            damaged[14 + random () % (damaged.size () - 14)] = static_cast<uint8_t> (random ());
        MidiSequence sequence;
        std::string error;
        testing::internal::CaptureStderr ();
        const bool read = readMidiData (damaged.data (), damaged.size (), sequence, error);
        ASSERT_EQ (testing::internal::GetCapturedStderr (), "") << "round " << round;
        if (!read)
        {
            ASSERT_FALSE (error.empty ());
            continue;
        }
        ++accepted;
        // Starting at 0 rules out negative times too, and a time that is not a number fails the
        // comparison.
        double previous = 0.0;
        for (const MidiEvent& event : sequence.events)
        {
            ASSERT_GE (event.timeSeconds, previous);
            ASSERT_LE (event.timeSeconds, sequence.durationSeconds);
            ASSERT_LT (event.channel, 16);
            ASSERT_LE (event.data1, 127);
            // Damaged bytes must not leak through as values no message can carry: 7 bits in
            // general, 14 for pitch bend.
            ASSERT_LE (event.value, event.kind == MidiEventKind::pitchBend ? 16383 : 127);
            previous = event.timeSeconds;
        }
    }
    // Damage inside data bytes leaves a readable file; the walk above must
    // have seen some of those.
    EXPECT_GT (accepted, 0);
}

} // namespace
} // namespace Pelmora::render
