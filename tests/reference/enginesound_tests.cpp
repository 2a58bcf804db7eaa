// What the parameters and the per-channel controls do to the sound, that
// changes do not click, and that the oscillators stay clean of aliasing.
#include "enginetestsupport.h"

#include "engine/presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace Pelmora::reference {
namespace {

using namespace test;

constexpr double kPi = 3.14159265358979323846;

double noteHz (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

// A plain sine: the FM carrier alone, unfiltered, at a steady level.
void setSinePatch (ReferenceEngine& engine)
{
    const ParameterValue patch[] {
        {kFmMix, 100.f},      {kFmIndex, 0.f},      {kBreathDepth, 0.f},  {kDetune, 0.f},
        {kCutoff, 20000.f},   {kResonance, 0.f},    {kKeyTrack, 0.f},     {kFilterEnvAmount, 0.f},
        {kAmpAttack, 0.001f}, {kAmpSustain, 100.f}, {kVibratoDepth, 0.f}, {kTremoloDepth, 0.f},
    };
    for (const auto& p : patch)
        engine.setParameter (p.address, p.value);
}

//------------------------------------------------------------------------
// Pitch bend and the other channel controls

TEST (ReferenceEngineSound, PitchBendMovesOnlyTheVoiceOfItsChannel)
{
    ReferenceEngine engine;
    engine.prepare (kTestSampleRate, kTestBlockSize);
    sendNoteOn (engine, 0, 60);
    sendNoteOn (engine, 1, 67);
    engine.setParameter (channelControlAddress (1, kPitchBendSlot), kPitchBendMax); // +2 semitones
    renderFrames (engine, secondsToFrames (0.1));

    double frequencyOf[2] {};
    for (int v = 0; v < ReferenceEngine::kMaxVoiceCount; ++v)
        if (const VoiceInfo info = engine.voiceInfo (v); info.active)
            frequencyOf[info.channel] = info.frequencyHz;
    EXPECT_NEAR (frequencyOf[0], noteHz (60), noteHz (60) * 1e-3);
    EXPECT_NEAR (frequencyOf[1], noteHz (69), noteHz (69) * 1e-3);
}

struct BendCase
{
    float bend;
    float bendRange;
    int note;
    double expectedSemitones;
    int channel {2};
};

TEST (ReferenceEngineSound, PitchBendShiftsTheSoundingPitchByTheBendRange)
{
    const BendCase cases[] {
        {kPitchBendCentre, 2.f, 57, 0.0},
        {0.f, 2.f, 57, -2.0},
        {kPitchBendMax, 2.f, 57, 2.0},
        {12288.f, 12.f, 57, 6.0},
        {kPitchBendMax, 48.f, 33, 48.0},
        // The master channel's own notes are bent once, not by the master
        // bend on top of their channel's.
        {kPitchBendMax, 2.f, 57, 2.0, kMasterChannel},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message () << "bend " << c.bend << " range " << c.bendRange);
        ReferenceEngine engine;
        engine.prepare (kTestSampleRate, kTestBlockSize);
        setSinePatch (engine);
        engine.setParameter (kBendRange, c.bendRange);
        engine.setParameter (channelControlAddress (c.channel, kPitchBendSlot), c.bend);
        sendNoteOn (engine, c.channel, c.note);
        const StereoBuffer out = renderFrames (engine, secondsToFrames (0.3));
        const double measured =
            zeroCrossingFrequency (out.left, secondsToFrames (0.1), out.frames (), kTestSampleRate);
        const double expected = noteHz (c.note + c.expectedSemitones);
        EXPECT_NEAR (measured, expected, expected * 2e-3);
    }
}

struct ChannelControlEffect
{
    ChannelControlSlot slot;
    float value;
};

// Setting a control on a channel changes that channel's note and leaves a
// note on another channel exactly as it was.
TEST (ReferenceEngineSound, ChannelControlsActOnTheirOwnChannelOnly)
{
    const ChannelControlEffect cases[] {
        {kModulationSlot, 1.f}, {kBreathSlot, 1.f},        {kPressureSlot, 1.f},       {kFootSlot, 1.f},
        {kTimbreSlot, 1.f},     {kPitchBendSlot, 12000.f}, {kChannelVolumeSlot, 0.3f},
    };
    auto render = [] (int noteChannel, int controlChannel, const ChannelControlEffect* effect) {
        ReferenceEngine engine;
        engine.prepare (kTestSampleRate, kTestBlockSize);
        sendNoteOn (engine, noteChannel, 60);
        renderFrames (engine, 1024);
        if (effect != nullptr)
            engine.setParameter (channelControlAddress (controlChannel, effect->slot), effect->value);
        return renderFrames (engine, secondsToFrames (0.5));
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message () << "slot " << c.slot);
        const StereoBuffer plainOther = render (3, 7, nullptr);
        const StereoBuffer touchedOther = render (3, 7, &c);
        EXPECT_EQ (touchedOther.left, plainOther.left);
        EXPECT_EQ (touchedOther.right, plainOther.right);

        const StereoBuffer touchedOwn = render (7, 7, &c);
        const StereoBuffer plainOwn = render (7, 7, nullptr);
        EXPECT_GT (relativeDifference (plainOwn, touchedOwn), 0.05);
    }
}

// A control set on the master channel reaches a note on any other channel
// exactly as the same control set on the note's own channel does.
TEST (ReferenceEngineSound, MasterChannelControlsReachTheNotesOfEveryChannel)
{
    const ChannelControlEffect cases[] {
        {kModulationSlot, 1.f}, {kBreathSlot, 1.f},        {kPressureSlot, 1.f},       {kFootSlot, 1.f},
        {kTimbreSlot, 0.9f},    {kPitchBendSlot, 12000.f}, {kChannelVolumeSlot, 0.3f},
    };
    auto render = [] (int controlChannel, const ChannelControlEffect* effect) {
        ReferenceEngine engine;
        engine.prepare (kTestSampleRate, kTestBlockSize);
        sendNoteOn (engine, 9, 60);
        renderFrames (engine, 1024);
        if (effect != nullptr)
            engine.setParameter (channelControlAddress (controlChannel, effect->slot), effect->value);
        return renderFrames (engine, secondsToFrames (0.5));
    };
    const StereoBuffer untouched = render (kMasterChannel, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message () << "slot " << c.slot);
        const StereoBuffer fromMaster = render (kMasterChannel, &c);
        EXPECT_GT (relativeDifference (untouched, fromMaster), 0.05);
        EXPECT_LT (relativeDifference (render (9, &c), fromMaster), 1e-4);
    }
}

ChannelState restingChannel ()
{
    ChannelState state;
    for (const auto& row : kChannelControlRows)
        state.target[static_cast<size_t> (row.control)] = row.defaultValue;
    state.snapSmoothing ();
    return state;
}

struct CombinationCase
{
    ChannelControl control;
    float own;
    float master;
    float expected;
};

TEST (ReferenceEngineSound, ANotesControlsCombineItsChannelsWithTheMasterChannels)
{
    const CombinationCase cases[] {
        {kPitchBend, 10000.f, 12000.f, 13808.f}, // the offsets from 8192 add
        {kPitchBend, 0.f, 0.f, -8192.f},         // two full bends down: twice the range
        {kModulation, 0.25f, 0.5f, 0.75f},
        {kModulation, 0.7f, 0.6f, 1.f},
        {kBreath, 0.3f, 0.f, 0.3f},
        {kFoot, 0.f, 0.4f, 0.4f},
        {kPressure, 0.5f, 0.75f, 1.f},
        {kPressure, 0.f, 0.25f, 0.25f},
        {kTimbre, 0.75f, 0.75f, 1.f},
        {kTimbre, 0.25f, 0.375f, 0.125f},
        {kTimbre, 0.5f, 0.125f, 0.125f},
        {kChannelVolume, 0.5f, 0.75f, 0.375f},
        {kChannelVolume, 1.f, 0.f, 0.f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message () << "control " << c.control << ", own " << c.own << ", master " << c.master);
        ChannelState own = restingChannel ();
        ChannelState master = restingChannel ();
        own.smoothed[static_cast<size_t> (c.control)] = c.own;
        master.smoothed[static_cast<size_t> (c.control)] = c.master;
        const ChannelExpression combined = combineWithMaster (own, master, 2.f);
        EXPECT_FLOAT_EQ (combined.control (c.control), c.expected);
        for (const auto& row : kChannelControlRows)
            if (row.control != c.control)
            {
                EXPECT_EQ (combined.control (row.control), row.defaultValue) << "control " << row.control;
            }
    }

    // Pan: the master channel's until the note's channel has a pan of its own.
    ChannelState own = restingChannel ();
    ChannelState master = restingChannel ();
    master.pan = -0.5f;
    own.pan = 0.75f;
    EXPECT_EQ (combineWithMaster (own, master, 2.f).pan, -0.5f);
    own.panSet = true;
    EXPECT_EQ (combineWithMaster (own, master, 2.f).pan, 0.75f);
}

//------------------------------------------------------------------------
// Global parameters

// A phrase in which every global parameter has something to act on: an
// off-centre note at moderate velocity, every channel control away from
// rest, held past the envelopes' decays and then released.
StereoBuffer renderRichPhrase (ParameterAddress address, float value)
{
    ReferenceEngine engine;
    engine.prepare (kTestSampleRate, kTestBlockSize);
    engine.setParameter (address, value);
    const ChannelControlEffect controls[] {
        {kModulationSlot, 0.5f}, {kBreathSlot, 0.5f}, {kPressureSlot, 0.5f},
        {kFootSlot, 0.5f},       {kTimbreSlot, 0.8f}, {kPitchBendSlot, 10000.f},
    };
    for (const auto& c : controls)
        engine.setParameter (channelControlAddress (0, c.slot), c.value);
    sendNoteOn (engine, 0, 76, 80);
    StereoBuffer out = renderFrames (engine, secondsToFrames (0.6));
    sendNoteOff (engine, 0, 76);
    const StereoBuffer tail = renderFrames (engine, secondsToFrames (0.5));
    out.left.insert (out.left.end (), tail.left.begin (), tail.left.end ());
    out.right.insert (out.right.end (), tail.right.begin (), tail.right.end ());
    return out;
}

TEST (ReferenceEngineSound, EverySoundParameterChangesTheSound)
{
    for (const auto& d : globalParameters ())
    {
        if (d.address >= static_cast<ParameterAddress> (kSoundParameterCount))
            continue; // the voice count, which one note does not reach
        SCOPED_TRACE (d.identifier.c_str ());
        const StereoBuffer low = renderRichPhrase (d.address, d.minValue);
        const StereoBuffer high = renderRichPhrase (d.address, d.maxValue);
        EXPECT_TRUE (allFinite (low) && allFinite (high));
        EXPECT_GT (relativeDifference (low, high), 0.01);
    }
}

struct SmoothingCase
{
    const char* name;
    ParameterAddress address;
    float from;
    float to;
};

// A parameter jump must not step the waveform: on a sine, the largest
// sample-to-sample change stays near what the sine itself makes at its
// loudest level.
TEST (ReferenceEngineSound, ParameterChangesAreSmoothed)
{
    const SmoothingCase cases[] {
        {"volume", kVolume, -40.f, 6.f},
        {"cutoff", kCutoff, 20000.f, 60.f},
        {"channel volume", channelControlAddress (0, kChannelVolumeSlot), 0.1f, 1.f},
        {"pressure to cutoff", channelControlAddress (0, kPressureSlot), 1.f, 0.f},
    };
    const double frequency = noteHz (57);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ReferenceEngine engine;
        engine.prepare (kTestSampleRate, kTestBlockSize);
        setSinePatch (engine);
        engine.setParameter (kPressureDepth, 6.f);
        engine.setParameter (kCutoff, 200.f);
        engine.setParameter (c.address, c.from);
        sendNoteOn (engine, 0, 57, 127);
        StereoBuffer out = renderFrames (engine, 4800);
        engine.setParameter (c.address, c.to);
        const StereoBuffer after = renderFrames (engine, 4800);
        out.left.insert (out.left.end (), after.left.begin (), after.left.end ());

        float largestStep = 0.f;
        for (size_t i = 2400; i < out.left.size (); ++i)
            largestStep = std::max (largestStep, std::fabs (out.left[i] - out.left[i - 1]));
        const double sineSlope = 2.0 * kPi * frequency / kTestSampleRate * peak (out.left, 2400);
        EXPECT_LE (largestStep, 1.25 * sineSlope);
        EXPECT_GT (largestStep, 0.f);
    }
}

//------------------------------------------------------------------------
// Aliasing

struct AliasingCase
{
    const char* name;
    double sampleRate;
    int note;
    float oscShape;
    float fmMix;
    float fmRatio;
    float fmIndex;
    double maxAliasDb; // energy off the harmonics, relative to the fundamental
};

// A high note through a fully open filter: whatever energy lies away from
// the note's harmonics below Nyquist is aliasing.
TEST (ReferenceEngineSound, HighNotesStayCleanOfAliasing)
{
    // Notes whose harmonics do not fold back onto harmonics at these rates.
    const AliasingCase cases[] {
        {"saw 48k", 48000.0, 107, 0.f, 0.f, 1.f, 0.f, -60.0},
        {"pulse 48k", 48000.0, 107, 100.f, 0.f, 1.f, 0.f, -60.0},
        {"saw 44.1k", 44100.0, 106, 0.f, 0.f, 1.f, 0.f, -60.0},
        {"saw low 48k", 48000.0, 64, 0.f, 0.f, 1.f, 0.f, -60.0},
        {"fm high index 48k", 48000.0, 91, 0.f, 100.f, 3.f, 8.f, -45.0},
        {"fm high index 44.1k", 44100.0, 86, 0.f, 100.f, 1.5f, 8.f, -45.0},
    };
    constexpr int kFftSize = 16384;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ReferenceEngine engine;
        engine.prepare (c.sampleRate, kTestBlockSize);
        setSinePatch (engine);
        const ParameterValue patch[] {{kOscShape, c.oscShape}, {kPulseWidth, 30.f},   {kFmMix, c.fmMix},
                                      {kFmRatio, c.fmRatio},   {kFmIndex, c.fmIndex}, {kFmEnvAmount, 0.f},
                                      {kStereoSpread, 0.f}};
        for (const auto& p : patch)
            engine.setParameter (p.address, p.value);
        sendNoteOn (engine, 0, c.note, 127);
        const int start = secondsToFrames (0.1, c.sampleRate);
        const StereoBuffer out = renderFrames (engine, start + kFftSize);
        const std::vector<double> power = powerSpectrum (out.left, start, kFftSize);

        const double binHz = c.sampleRate / kFftSize;
        const double f0 = noteHz (c.note);
        // The FM carrier's sidebands lie at multiples of the modulator's
        // frequency around the carrier; with ratios of whole halves they are
        // all multiples of half the note's frequency.
        const double spacing = c.fmMix > 0.f ? f0 * 0.5 : f0;
        constexpr int kMainLobeBins = 5;
        double fundamental = 0.0;
        double alias = 0.0;
        for (size_t k = 8; k < power.size (); ++k)
        {
            const double f = static_cast<double> (k) * binHz;
            const double nearestLine = std::round (f / spacing) * spacing;
            const bool onLine = std::fabs (f - nearestLine) <= kMainLobeBins * binHz && nearestLine > 0.0;
            if (std::fabs (f - f0) <= kMainLobeBins * binHz)
                fundamental += power[k];
            else if (!onLine)
                alias += power[k];
        }
        ASSERT_GT (fundamental, 0.0);
        const double aliasDb = 10.0 * std::log10 (alias / fundamental + 1e-30);
        RecordProperty (c.name, std::to_string (aliasDb));
        std::printf ("%-22s alias energy %.1f dB re fundamental\n", c.name, aliasDb);
        EXPECT_LT (aliasDb, c.maxAliasDb);
    }
}

} // namespace
} // namespace Pelmora::reference
