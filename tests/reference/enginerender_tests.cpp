// Rendering: audible, finite and bounded output, release to silence, output
// layouts, independence of block splitting, and no allocation once prepared.
#include "allocationhooks.h"
#include "enginetestsupport.h"

#include "engine/presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace Pelmora::reference {
namespace {

using namespace test;
using Pelmora::Test::Allocations::allocationCount;

TEST (ReferenceEngineRender, EveryPresetPlaysAudibleFiniteBoundedNotesAtCommonRates)
{
    const double rates[] {44100.0, 48000.0, 96000.0};
    for (double rate : rates)
        for (int preset = 0; preset < kPresetCount; ++preset)
        {
            SCOPED_TRACE (testing::Message () << rate << " Hz, " << kPresetNames[static_cast<size_t> (preset)]);
            ReferenceEngine engine;
            engine.prepare (rate, kTestBlockSize);
            engine.setParameter (kPreset, static_cast<float> (preset));
            // Three overlapping notes at different velocities test the bound on a sum of voices,
            // not on one alone.
            sendNoteOn (engine, 0, 48, 127);
            sendNoteOn (engine, 0, 60, 100);
            sendNoteOn (engine, 0, 67, 80);
            const StereoBuffer out = renderFrames (engine, secondsToFrames (1.5, rate));
            EXPECT_TRUE (allFinite (out));
            // Each side is checked by itself, so a preset that is silent on one side fails.
            EXPECT_GT (rms (out.left), 1e-3);
            EXPECT_GT (rms (out.right), 1e-3);
            EXPECT_LE (peak (out.left), 1.f);
            EXPECT_LE (peak (out.right), 1.f);
        }
}

TEST (ReferenceEngineRender, SilenceWithoutNotes)
{
    ReferenceEngine engine;
    engine.prepare (kTestSampleRate, kTestBlockSize);
    StereoBuffer out = renderFrames (engine, 2048);
    // Exactly zero is required: a small offset or leftover noise would fail.
    EXPECT_EQ (peak (out.left), 0.f);
    EXPECT_EQ (peak (out.right), 0.f);
}

TEST (ReferenceEngineRender, ANoteDecaysToSilenceWithinTheReleaseTime)
{
    const float releases[] {0.01f, 0.2f, 1.5f};
    for (float release : releases)
    {
        SCOPED_TRACE (release);
        ReferenceEngine engine;
        engine.prepare (kTestSampleRate, kTestBlockSize);
        engine.setParameter (kAmpRelease, release);
        // Full sustain keeps the level at note-off independent of the decay setting.
        engine.setParameter (kAmpSustain, 100.f);
        sendNoteOn (engine, 0, 60, 127);
        // Holds the note for 0.2 s before the release; this output is not examined.
        renderFrames (engine, secondsToFrames (0.2));
        sendNoteOff (engine, 0, 60);

        const int releaseFrames = secondsToFrames (release);
        // The extra 2048 frames lie past the release and must be silent. At 48 kHz a 0.2 s release
        // is 9600 frames, so the sounding check looks at frames 2400 to 2911.
        const StereoBuffer tail = renderFrames (engine, releaseFrames + 2048);
        // Still sounding part of the way through, so the release is not cut short...
        EXPECT_GT (peak (tail.left, releaseFrames / 4, releaseFrames / 4 + 512), 1e-3f);
        // ...and gone at its end.
        EXPECT_EQ (peak (tail.left, releaseFrames), 0.f);
        EXPECT_EQ (peak (tail.right, releaseFrames), 0.f);
        // Silence alone is not enough; the voice must also have been given back.
        EXPECT_EQ (engine.activeVoiceCount (), 0);
    }
}

// Renders a fixed little phrase with the given block splits (cycled).
StereoBuffer renderPhrase (const std::vector<int>& splits)
{
    ReferenceEngine engine;
    engine.prepare (kTestSampleRate, 4096);
    sendNoteOn (engine, 0, 60);
    sendNoteOn (engine, 1, 67);
    // Both changes follow prepare and the note-ons, so any smoothing towards them runs across the
    // block boundaries under test.
    engine.setParameter (channelControlAddress (1, kPitchBendSlot), 12000.f);
    engine.setParameter (kCutoff, 800.f);
    StereoBuffer out;
    out.left.assign (6000, 0.f);
    out.right.assign (6000, 0.f);
    size_t next = 0;
    for (int done = 0; done < out.frames ();)
    {
        // The splits repeat until the phrase is full and the last block is cut to fit: {4096}
        // renders 4096 and then 1904 frames.
        const int n = std::min (splits[next++ % splits.size ()], out.frames () - done);
        engine.render (out.left.data () + done, out.right.data () + done, n);
        done += n;
    }
    return out;
}

TEST (ReferenceEngineRender, OutputDoesNotDependOnHowBlocksAreSplit)
{
    // This single block is longer than the 4096 frames the engine was prepared for.
    const StereoBuffer whole = renderPhrase ({6000});
    const std::vector<int> splits[] {{1}, {7, 100, 3}, {64}, {513, 1}, {4096}};
    for (const auto& split : splits)
    {
        const StereoBuffer pieces = renderPhrase (split);
        // Samples must match exactly, so even a rounding difference caused by a block boundary
        // fails.
        EXPECT_EQ (pieces.left, whole.left) << "first split " << split[0];
        EXPECT_EQ (pieces.right, whole.right) << "first split " << split[0];
    }
}

TEST (ReferenceEngineRender, RendersAnyFrameCountAndBeforePrepare)
{
    ReferenceEngine unprepared; // renders at the default rate
    sendNoteOn (unprepared, 0, 60);
    const StereoBuffer before = renderFrames (unprepared, 2048);
    EXPECT_GT (rms (before.left), 1e-3);

    ReferenceEngine small;
    small.prepare (kTestSampleRate, 64);
    sendNoteOn (small, 0, 60);
    // Asks for far more frames than the 64 prepared for. The level check from frame 9000 on shows
    // that rendering did not stop early.
    const StereoBuffer large = renderFrames (small, 10000, 10000);
    EXPECT_TRUE (allFinite (large));
    EXPECT_GT (rms (large.left, 9000), 1e-3);
}

TEST (ReferenceEngineRender, ChannelLayoutsAreServedGracefully)
{
    // Each call builds an engine in the same state, which makes the layouts comparable sample by
    // sample.
    auto makeEngine = [] {
        auto engine = std::make_unique<ReferenceEngine> ();
        engine->prepare (kTestSampleRate, 1024);
        sendControlChange (*engine, 0, 10, 20); // off centre, so the mono mix is not just one side
        sendNoteOn (*engine, 0, 60);
        return engine;
    };
    constexpr int kFrames = 1024;

    auto stereoEngine = makeEngine ();
    const StereoBuffer stereo = renderFrames (*stereoEngine, kFrames);

    auto monoEngine = makeEngine ();
    // Filled with 9 so that a sample the engine fails to write stands out.
    std::vector<float> mono (kFrames, 9.f);
    float* monoChannels[] {mono.data ()};
    monoEngine->render (monoChannels, 1, kFrames);
    // One channel receives the average of both sides, compared with a tolerance of a few rounding
    // steps.
    for (size_t i = 0; i < mono.size (); ++i)
        ASSERT_FLOAT_EQ (mono[i], 0.5f * (stereo.left[i] + stereo.right[i])) << i;

    auto wideEngine = makeEngine ();
    std::vector<float> l (kFrames), r (kFrames), extra (kFrames, 9.f);
    // A null entry among the channels must be skipped, and the channel after it must still be
    // cleared from 9 to 0.
    float* wide[] {l.data (), r.data (), nullptr, extra.data ()};
    wideEngine->render (wide, 4, kFrames);
    EXPECT_EQ (l, stereo.left);
    EXPECT_EQ (r, stereo.right);
    EXPECT_EQ (peak (extra), 0.f);

    // No buffers at all: time still passes, so the next block continues the note.
    auto blindEngine = makeEngine ();
    blindEngine->render (nullptr, 2, kFrames / 2);
    std::vector<float> rightOnly (kFrames / 2);
    float* rightOnlyChannels[] {nullptr, rightOnly.data ()};
    blindEngine->render (rightOnlyChannels, 2, kFrames / 2);
    // The first 512 frames went nowhere, so sample 0 here must equal sample 512 of the stereo
    // reference.
    for (size_t i = 0; i < rightOnly.size (); ++i)
        ASSERT_EQ (rightOnly[i], stereo.right[rightOnly.size () + i]) << i;
}

TEST (ReferenceEngineRender, ExtremeSettingsStayFiniteAndBounded)
{
    ReferenceEngine engine;
    engine.prepare (44100.0, kTestBlockSize);
    const ParameterValue extremes[] {
        {kResonance, 100.f},  {kFmMix, 50.f},        {kFmIndex, 8.f},         {kFmRatio, 8.f},
        {kBreathDepth, 8.f},  {kBendRange, 48.f},    {kVolume, 6.f},          {kCutoff, 20000.f},
        {kAmpSustain, 100.f}, {kPressureDepth, 6.f}, {kFilterEnvAmount, 6.f}, {kVelocitySensitivity, 0.f},
    };
    for (const auto& e : extremes)
        engine.setParameter (e.address, e.value);
    for (int channel = 0; channel < 16; ++channel)
    {
        engine.setParameter (channelControlAddress (channel, kBreathSlot), 1.f);
        engine.setParameter (channelControlAddress (channel, kPressureSlot), 1.f);
        // Odd channels bend fully up and even ones fully down, which at a range of 48 moves the
        // notes four octaves either way.
        engine.setParameter (channelControlAddress (channel, kPitchBendSlot), channel % 2 ? 16384.f : 0.f);
        sendNoteOn (engine, channel, channel * 8 % 128, 127);
    }
    // A seventeenth note, at the highest key, on a channel that already has one.
    sendNoteOn (engine, 0, 127, 127);
    const StereoBuffer out = renderFrames (engine, secondsToFrames (2.0, 44100.0));
    EXPECT_TRUE (allFinite (out));
    EXPECT_LE (peak (out.left), 1.f);
    EXPECT_LE (peak (out.right), 1.f);
    // Guards against meeting the bound by falling silent.
    EXPECT_GT (rms (out.left), 1e-2);
}

TEST (ReferenceEngineRender, NothingAllocatesOncePrepared)
{
    ReferenceEngine engine;
    engine.prepare (kTestSampleRate, kTestBlockSize);
    // Buffers and the saved values are created before the counter is read, so they do not count.
    std::vector<float> left (kTestBlockSize), right (kTestBlockSize);
    const ParameterValues values = engine.parameterValues ();
    // One status byte serves three note-ons through MIDI running status; 0xB1 then presses the
    // sustain pedal on the second channel.
    const uint8_t chord[] {0x90, 60, 100, 64, 100, 67, 100, 0xB1, 64, 127};

    const uint64_t before = allocationCount ();
    for (int block = 0; block < 200; ++block)
    {
        // Notes start at blocks 0, 20, 40 and so on, and are released ten blocks later, so voices
        // are started and released repeatedly while counting.
        if (block % 20 == 0)
            engine.handleMidi (chord, sizeof (chord));
        if (block % 20 == 10)
        {
            const uint8_t off[] {0x80, 60, 0, 64, 0, 67, 0};
            engine.handleMidi (off, sizeof (off));
        }
        engine.setParameter (kCutoff, 200.f + 50.f * static_cast<float> (block));
        // Reaches 19900 by the last block, so from block 164 on the value is clamped to 16384.
        engine.setParameter (channelControlAddress (block % 16, kPitchBendSlot), 100.f * static_cast<float> (block));
        if (block == 50)
            engine.setParameter (kPreset, 3.f);
        // Restores the whole set in the middle of playback, which must not allocate either.
        if (block == 120)
            engine.setParameterValues (values);
        engine.render (left.data (), right.data (), kTestBlockSize);
    }
    engine.reset ();
    // Read before the assertion, so that nothing the test framework allocates is counted.
    const uint64_t after = allocationCount ();
    EXPECT_EQ (after, before);

    // The counter itself works (a direct call, which no compiler elides).
    void* volatile probe = ::operator new (16);
    // Without this, a counter that never moved would make the test above pass.
    EXPECT_GT (allocationCount (), after);
    ::operator delete (probe);
}

} // namespace
} // namespace Pelmora::reference
