// Multichannel MIDI files through pelmora-render, measured in the rendered
// audio: each channel's note sounds in a slot of its own, and its level,
// pitch and pan are measured there against what the file asks of that
// channel, in both plug-in classes and with --mpe auto, on and off.
//
// What each case expects follows from the instrument's channels: with the
// zones off every channel plays with its own controls, as a General MIDI
// receiver does; under MPE's lower zone channel 1's controls reach every
// other channel too; the plain class folds every channel's volume and bend
// onto channel 1's, one set for every note (its pan keeps its channel).
#include "rendertoolfixture.h"
#include "wavfile.h"

#include <cmath>
#include <optional>
#include <string>

namespace Pelmora::render::test {
namespace {

constexpr uint8_t kPitch = 57; // A3, 220 Hz
constexpr double kPitchHz = 220.0;
constexpr uint32_t kSlotTicks = 480; // 0.5 s at 120 beats per minute
constexpr uint32_t kNoteTicks = 400; // the note holds 0.42 s of its slot
constexpr double kSlotSeconds = 0.5;
constexpr double kMeasureFrom = 0.15; // settled: attack and smoothing done
constexpr double kMeasureTo = 0.38;
constexpr double kFullBend = 16383.0 / 8192.0 - 1.0; // of the range, for 0x3FFF

// A sine at a steady level: the FM carrier alone, unfiltered, no velocity,
// vibrato or stereo spread.
const std::vector<std::string> kSinePatch = {
    "--set", "FM Mix=100",      "--set", "FM Index=0",          "--set", "Breath Depth=0",
    "--set", "Detune=0",        "--set", "Cutoff=20000",        "--set", "Resonance=0",
    "--set", "Key Track=0",     "--set", "Filter Env Amount=0", "--set", "Amp Attack=0.001",
    "--set", "Amp Sustain=100", "--set", "Vibrato Depth=0",     "--set", "Tremolo Depth=0",
    "--set", "Stereo Spread=0", "--set", "Velocity Sens=0",
};

Bytes message (uint8_t status, uint8_t channel, uint8_t first, uint8_t second)
{
    return {static_cast<uint8_t> (status | channel), first, second};
}
Bytes controlChange (uint8_t channel, uint8_t controller, uint8_t value)
{
    return message (0xB0, channel, controller, value);
}
Bytes programChange (uint8_t channel, uint8_t program)
{
    return {static_cast<uint8_t> (0xC0 | channel), program};
}
Bytes bendUp (uint8_t channel)
{
    return message (0xE0, channel, 0x7F, 0x7F);
}

// An MPE Configuration Message on channel 1: the lower zone with members.
Track& configureLowerZone (Track& track, uint32_t tick, uint8_t members)
{
    return track.at (tick, controlChange (0, 101, 0))
        .at (tick, controlChange (0, 100, 6))
        .at (tick, controlChange (0, 6, members));
}

// Notes of the given channels, one per slot in this order.
Track& slotNotes (Track& track, std::initializer_list<uint8_t> channels)
{
    uint32_t slot = 0;
    for (uint8_t channel : channels)
    {
        track.at (slot * kSlotTicks + 1, message (0x90, channel, kPitch, 100));
        track.at (slot * kSlotTicks + kNoteTicks, message (0x80, channel, kPitch, 64));
        ++slot;
    }
    return track;
}

// Volumes 100, 40 and 127, a bend up on channel 2 and channel 3 panned
// hard left, with the program changes of an ordinary file.
Bytes volumesBendsAndPan ()
{
    Track track;
    track.at (0, programChange (0, 0)).at (0, programChange (1, 33)).at (0, programChange (2, 40));
    track.at (0, controlChange (0, 7, 100)).at (0, controlChange (1, 7, 40)).at (0, bendUp (1));
    track.at (0, controlChange (2, 7, 127)).at (0, controlChange (2, 10, 0));
    slotNotes (track, {0, 1, 2}).end (3 * kSlotTicks);
    return midiFile (0, {track});
}

// Channel 1 at volume 0 and without notes; the notes are on channels 2 and 3.
Bytes silentFirstChannel ()
{
    Track track;
    track.at (0, programChange (0, 0)).at (0, programChange (1, 33)).at (0, programChange (2, 40));
    track.at (0, controlChange (0, 7, 0));
    slotNotes (track, {1, 2}).end (2 * kSlotTicks);
    return midiFile (0, {track});
}

// The lower zone turned on, channel 1 bent up, a note on channel 2; then the
// zone turned off and the same note again.
Bytes zoneOnThenOff ()
{
    Track controls;
    configureLowerZone (controls, 0, 15).at (0, bendUp (0));
    configureLowerZone (controls, kSlotTicks, 0).end (2 * kSlotTicks);
    Track notes;
    slotNotes (notes, {1, 1}).end (2 * kSlotTicks);
    return midiFile (1, {controls, notes});
}

struct SlotExpectation
{
    double levelDb;   // against the same note with no control at all
    double semitones; // against the note's own pitch
    bool pannedLeft;  // hard left; otherwise in the centre
};

struct ModeCase
{
    bool plainClass;
    const char* mpe;    // --mpe
    const char* played; // the summary's mode: "MPE: on" or "MPE: off"
    int exitCode;       // 13: a silent render
    std::vector<SlotExpectation> slots;
};

struct ChannelFixture
{
    const char* name;
    Bytes (*file) ();
    std::vector<ModeCase> modes;
};

double volumeDb (int value)
{
    return 40.0 * std::log10 (value / 127.0); // channel volume acts on its square
}

const double kTwo = 2.0 * kFullBend; // the full bend with the default range of 2

const ChannelFixture kFixtures[] = {
    {"VolumesBendsAndPan",
     &volumesBendsAndPan,
     {
         // Every channel on its own, as the file says.
         {false, "auto", "MPE: off", 0, {{volumeDb (100), 0, false}, {volumeDb (40), kTwo, false}, {0, 0, true}}},
         {false, "off", "MPE: off", 0, {{volumeDb (100), 0, false}, {volumeDb (40), kTwo, false}, {0, 0, true}}},
         // The lower zone: channel 1's volume reaches the others.
         {false,
          "on",
          "MPE: on",
          0,
          {{volumeDb (100), 0, false}, {volumeDb (40) + volumeDb (100), kTwo, false}, {volumeDb (100), 0, true}}},
         // One set of controls: the last volume (127) and channel 2's bend
         // reach every note; pan keeps its channel.
         {true, "auto", "MPE: off", 0, {{0, kTwo, false}, {0, kTwo, false}, {0, kTwo, true}}},
         {true, "on", "MPE: on", 0, {{0, kTwo, false}, {0, kTwo, false}, {0, kTwo, true}}},
         // Zones off by request: the folded set reaches channel 1's notes only.
         {true, "off", "MPE: off", 0, {{0, kTwo, false}, {0, 0, false}, {0, 0, true}}},
     }},
    {"ChannelOneSilentWithNotesElsewhere",
     &silentFirstChannel,
     {
         {false, "auto", "MPE: off", 0, {{0, 0, false}, {0, 0, false}}},
         {false, "off", "MPE: off", 0, {{0, 0, false}, {0, 0, false}}},
         {false, "on", "MPE: on", 13, {}},
         {true, "auto", "MPE: off", 13, {}},
         {true, "off", "MPE: off", 0, {{0, 0, false}, {0, 0, false}}},
     }},
    {"ZoneTurnedOnAndOff",
     &zoneOnThenOff,
     {
         // The master's bend (range 2 under the zone) reaches the member
         // channel while the zone is on.
         {false, "auto", "MPE: on", 0, {{0, kTwo, false}, {0, 0, false}}},
         {false, "on", "MPE: on", 0, {{0, kTwo, false}, {0, 0, false}}},
         {false, "off", "MPE: off", 0, {{0, 0, false}, {0, 0, false}}},
         {true, "auto", "MPE: on", 0, {{0, kTwo, false}, {0, 0, false}}},
         {true, "off", "MPE: off", 0, {{0, 0, false}, {0, 0, false}}},
     }},
};

struct Measured
{
    double levelDb;
    double frequencyHz;
    double leftOverRightDb;
};

class RenderToolChannelsTest : public RenderToolTest, public ::testing::WithParamInterface<ChannelFixture>
{
protected:
    ToolRun render (const std::string& name, const Bytes& file, bool plain, const std::string& mpe)
    {
        std::vector<std::string> arguments = {scratchFile (name + ".mid", file),
                                              "--output",
                                              scratchPath (name + ".wav"),
                                              "--float",
                                              "--mpe",
                                              mpe,
                                              "--class",
                                              plain ? "Pelmora" : "Pelmora (MPE)"};
        arguments.insert (arguments.end (), kSinePatch.begin (), kSinePatch.end ());
        return run (arguments);
    }

    static Measured measure (const WavFile& wav, size_t slot)
    {
        const double slotStart = static_cast<double> (slot) * kSlotSeconds;
        const auto from = static_cast<size_t> ((slotStart + kMeasureFrom) * wav.sampleRate);
        const auto to = static_cast<size_t> ((slotStart + kMeasureTo) * wav.sampleRate);
        double left = 0.0, right = 0.0, first = -1.0, last = -1.0;
        int crossings = 0;
        float previous = 0.f;
        for (size_t frame = from; frame < to && 2 * frame + 1 < wav.samples.size (); ++frame)
        {
            const float l = wav.samples[2 * frame], r = wav.samples[2 * frame + 1];
            left += double (l) * l;
            right += double (r) * r;
            const float mono = l + r;
            if (frame > from && previous < 0.f && mono >= 0.f)
            {
                const double at = double (frame - 1) + previous / double (previous - mono);
                first = first < 0.0 ? at : first;
                last = at;
                ++crossings;
            }
            previous = mono;
        }
        const double frames = double (to - from);
        return {10.0 * std::log10 ((left + right) / frames + 1e-30),
                crossings > 1 ? (crossings - 1) * wav.sampleRate / (last - first) : 0.0,
                10.0 * std::log10 ((left + 1e-30) / (right + 1e-30))};
    }
};

TEST_P (RenderToolChannelsTest, EachChannelSoundsAsTheFileAsksInEveryClassAndMode)
{
    // The same note with no control at all, for the level at rest.
    Track plain;
    slotNotes (plain, {3}).end (kSlotTicks);
    const ToolRun reference = render ("reference", midiFile (0, {plain}), false, "auto");
    ASSERT_TRUE (cleanSuccess (reference));
    const Measured rest = measure (readWavFile (scratchPath ("reference.wav")), 0);
    ASSERT_NEAR (rest.frequencyHz, kPitchHz, 0.5);

    for (const ModeCase& mode : GetParam ().modes)
    {
        SCOPED_TRACE (testing::Message ()
                      << (mode.plainClass ? "Pelmora" : "Pelmora (MPE)") << ", --mpe " << mode.mpe);
        const std::string name = std::string (mode.plainClass ? "plain-" : "mpe-") + mode.mpe;
        const ToolRun result = render (name, GetParam ().file (), mode.plainClass, mode.mpe);
        ASSERT_TRUE (result.exited);
        EXPECT_EQ (result.exitCode, mode.exitCode) << result.standardError;
        EXPECT_NE (result.standardOutput.find (std::string ("\n") + mode.played + " ("), std::string::npos)
            << result.standardOutput;
        if (mode.exitCode != 0)
        {
            EXPECT_NE (result.standardError.find ("is silent"), std::string::npos) << result.standardError;
            continue;
        }
        const WavFile wav = readWavFile (scratchPath (name + ".wav"));
        ASSERT_TRUE (wav.readable) << wav.error;
        for (size_t slot = 0; slot < mode.slots.size (); ++slot)
        {
            SCOPED_TRACE (testing::Message () << "slot " << slot);
            const SlotExpectation& expected = mode.slots[slot];
            const Measured measured = measure (wav, slot);
            EXPECT_NEAR (measured.levelDb - rest.levelDb, expected.levelDb, 0.25);
            EXPECT_NEAR (12.0 * std::log2 (measured.frequencyHz / kPitchHz), expected.semitones, 0.02);
            if (expected.pannedLeft)
                EXPECT_GT (measured.leftOverRightDb, 30.0);
            else
                EXPECT_NEAR (measured.leftOverRightDb, 0.0, 0.1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Fixtures, RenderToolChannelsTest, ::testing::ValuesIn (kFixtures),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

//------------------------------------------------------------------------
// Silence is never success.

struct SilenceCase
{
    const char* name;
    Bytes file;
    const char* found; // what the error line says was found
};

Bytes controlsOnly ()
{
    Track track;
    track.at (0, controlChange (0, 7, 100)).at (0, bendUp (1)).end (960);
    return midiFile (0, {track});
}

// A file cut 30 bytes in: its header, and a track that ends inside its first
// message.
Bytes cutFile ()
{
    Track track;
    track.tempo (0, 500000).at (0, controlChange (0, 7, 100)).at (10, message (0x90, 0, 60, 100)).end (960);
    Bytes file = midiFile (0, {track});
    file.resize (30);
    return file;
}

Bytes drumsOnly ()
{
    Track track;
    track.at (0, message (0x90, 9, 36, 100)).at (240, message (0x80, 9, 36, 64)).end (480);
    return midiFile (0, {track});
}

TEST_F (RenderToolTest, AFileWithoutNotesExitsWithItsOwnCodeAndWritesNothingUnlessAllowed)
{
    const SilenceCase cases[] = {
        {"no notes", controlsOnly (), "has no notes"},
        {"cut", cutFile (), "(the file is cut short)"},
        {"drums only", drumsOnly (), "only notes are drum notes on channel 10"},
    };
    for (const SilenceCase& c : cases)
    {
        SCOPED_TRACE (c.name);
        const std::string midi = scratchFile (std::string (c.name) + ".mid", c.file);
        const std::string output = scratchPath (std::string (c.name) + ".wav");
        const ToolRun refused = run ({midi, "-o", output});
        EXPECT_EQ (refused.exitCode, 13);
        ASSERT_FALSE (refused.errorLines ().empty ());
        EXPECT_NE (refused.errorLines ().back ().find (c.found), std::string::npos) << refused.standardError;
        EXPECT_FALSE (readWavFile (output).readable);

        const ToolRun allowed = run ({midi, "-o", output, "--allow-silent"});
        EXPECT_EQ (allowed.exitCode, 0) << allowed.standardError;
        EXPECT_NE (allowed.standardError.find ("--allow-silent"), std::string::npos);
        EXPECT_TRUE (readWavFile (output).readable);
    }
}

TEST_F (RenderToolTest, ASilentRenderWithNotesSaysWhatItFoundAndSucceedsOnlyWhenAllowed)
{
    const std::string midi = scratchFile ("silent.mid", silentFirstChannel ());
    const ToolRun refused = run ({midi, "-o", scratchPath ("silent.wav"), "--mpe", "on"});
    EXPECT_EQ (refused.exitCode, 13);
    EXPECT_NE (refused.standardError.find ("every note plays on a channel at volume or expression 0"),
               std::string::npos)
        << refused.standardError;
    const ToolRun allowed = run ({midi, "-o", scratchPath ("silent.wav"), "--mpe", "on", "--allow-silent"});
    EXPECT_EQ (allowed.exitCode, 0);
    EXPECT_NE (allowed.standardError.find ("is silent"), std::string::npos) << allowed.standardError;
}

// Three of four notes on a channel at volume 0: a warning, and success.
TEST_F (RenderToolTest, AMostlySilentRenderGetsAWarning)
{
    Track track;
    track.at (0, programChange (0, 0)).at (0, programChange (1, 1)).at (0, controlChange (1, 7, 0));
    slotNotes (track, {0, 1, 1, 1}).end (4 * kSlotTicks);
    const ToolRun result = run ({scratchFile ("mostly.mid", midiFile (0, {track})), "-o", scratchPath ("mostly.wav")});
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_NE (result.standardError.find ("mostly silent"), std::string::npos) << result.standardError;
}

TEST_F (RenderToolTest, WhatTheInstrumentIgnoresIsCountedInOneLineAndPerKindWhenVerbose)
{
    Track track;
    track.at (0, programChange (0, 5)).at (0, programChange (1, 6)).at (0, {0xF0, 0x03, 0x7E, 0x01, 0xF7});
    track.at (0, controlChange (0, 91, 40)).at (0, controlChange (1, 91, 40)).at (0, controlChange (0, 93, 10));
    track.at (0, message (0x90, 9, 36, 100)).at (100, message (0x80, 9, 36, 64)).end (2 * kSlotTicks);
    Track notes;
    slotNotes (notes, {0, 1}).end (2 * kSlotTicks);
    const std::string midi = scratchFile ("gm.mid", midiFile (1, {track, notes}));
    const ToolRun brief = run ({midi, "-o", scratchPath ("gm.wav")});
    EXPECT_TRUE (cleanSuccess (brief));
    EXPECT_NE (brief.standardOutput.find ("ignored by the instrument (one patch, not a General MIDI set): 2 program "
                                          "changes, 1 drum note on channel 10, 1 SysEx, 3 controller messages it "
                                          "does not follow\n"),
               std::string::npos)
        << brief.standardOutput;
    const ToolRun verbose = run ({midi, "-o", scratchPath ("gm.wav"), "-v"});
    EXPECT_NE (verbose.standardOutput.find ("3 controller messages it does not follow (controller 91 ×2, controller "
                                            "93 ×1)"),
               std::string::npos)
        << verbose.standardOutput;
}

} // namespace
} // namespace Pelmora::render::test
