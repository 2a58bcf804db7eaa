// The engine's building blocks: the sine, the band-limited saw tables, the
// envelope and the filter.
#include "engine/envelope.h"
#include "engine/oscillatormath.h"
#include "engine/sawtables.h"
#include "engine/statevariablefilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace Pelmora::reference {
namespace {

constexpr double kPi = 3.14159265358979323846;

TEST (ReferenceDsp, Sin2piMatchesTheLibrarySineOverSeveralCycles)
{
    double worst = 0.0;
    for (int i = -4000; i <= 4000; ++i)
    {
        const float x = static_cast<float> (i) *
                        0.000731f; // about -2.9 to 2.9 cycles, off the grid of quarter cycles
        worst = std::max (worst, std::fabs (sin2pi (x) - std::sin (2.0 * kPi * x)));
    }
    EXPECT_LT (worst, 5e-6);
    EXPECT_NEAR (sin2pi (0.25f), 1.f, 5e-6f);
    EXPECT_NEAR (sin2pi (-0.25f), -1.f, 5e-6f);
    EXPECT_NEAR (sin2pi (0.5f), 0.f, 1e-6f);
}

TEST (ReferenceDsp, SawTablesKeepEveryHarmonicBelowHalfTheSampleRateAndStayBright)
{
    const SawTables& tables = SawTables::instance ();
    EXPECT_EQ (tables.harmonics (0), SawTables::kMaxHarmonics);
    EXPECT_EQ (tables.harmonics (SawTables::kLevelCount - 1), 1);
    for (int level = 1; level < SawTables::kLevelCount; ++level)
        EXPECT_LE (tables.harmonics (level), tables.harmonics (level - 1));

    // Sweep the increment over the whole pitch range, from below 1 Hz to
    // near half the sample rate.
    double lowestTop = 1.0;
    for (double increment = 1e-5; increment < 0.49; increment *= 1.003)
    {
        SCOPED_TRACE (increment);
        const auto s = tables.select (static_cast<float> (increment));
        ASSERT_GE (s.richerWeight, 0.f);
        ASSERT_LE (s.richerWeight, 1.f);
        EXPECT_EQ (s.richer, tables.select (static_cast<float> (increment)).richer);
        // No table in use reaches past half the sample rate...
        EXPECT_LE (tables.harmonics (s.richerLevel) * increment, 0.5 + 1e-6);
        EXPECT_LE (tables.harmonics (s.poorerLevel) * increment, 0.5 + 1e-6);
        // ...and the blend never drops below half of it, except where the
        // richest table is used throughout (the lowest notes) or one
        // harmonic is all there is (the highest).
        const double blendedTop = (s.richerWeight * static_cast<double> (tables.harmonics (s.richerLevel)) +
                                   (1.0 - s.richerWeight) * static_cast<double> (tables.harmonics (s.poorerLevel))) *
                                  increment;
        if (s.richerLevel > 0 && s.poorerLevel < SawTables::kLevelCount - 1)
            lowestTop = std::min (lowestTop, blendedTop);
    }
    EXPECT_GE (lowestTop, 0.25);
}

TEST (ReferenceDsp, SawTablesHoldARisingSaw)
{
    // The richest table, read across a cycle, rises from -1 to 1 with its
    // band-limited ripple (the Gibbs overshoot, 9 % of the jump of 2).
    const SawTables::Selection s = SawTables::instance ().select (1e-6f);
    ASSERT_EQ (s.richerLevel, 0);
    double worst = 0.0;
    for (int i = 16; i < 2048 - 16; ++i)
    {
        const float phase = static_cast<float> (i) / 2048.f;
        worst = std::max (worst, std::fabs (SawTables::read (s, phase) - (2.0 * phase - 1.0)));
    }
    EXPECT_LT (worst, 0.02);
    for (int i = 0; i <= 4096; ++i)
        EXPECT_LE (std::fabs (SawTables::read (s, static_cast<float> (i) / 4096.f)), 1.19f);
    // A phase that rounded up to 1 wraps instead of reading past the end.
    EXPECT_NEAR (SawTables::read (s, 1.f), SawTables::read (s, 0.f), 1e-6f);
}

struct ReleaseCase
{
    double seconds;
    double sampleRate;
};

TEST (ReferenceDsp, EnvelopeSegmentsTakeTheirTime)
{
    const ReleaseCase cases[] {{0.001, 44100.0}, {0.3, 48000.0}, {2.5, 96000.0}, {10.0, 192000.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message () << c.seconds << " s at " << c.sampleRate);
        EnvelopeShape shape;
        shape.set (c.seconds, c.seconds, 1.0, c.seconds, c.sampleRate);
        Envelope envelope;
        envelope.start ();
        const int expected = std::max (1, static_cast<int> (std::lround (c.seconds * c.sampleRate)));

        int attackSamples = 0;
        while (envelope.currentStage () == Envelope::Stage::attack && attackSamples < 10 * expected)
        {
            envelope.next (shape);
            ++attackSamples;
        }
        EXPECT_NEAR (attackSamples, expected, 1 + expected * 0.01);
        EXPECT_EQ (envelope.level (), 1.f);

        envelope.release ();
        int releaseSamples = 0;
        while (!envelope.isIdle () && releaseSamples < 10 * expected)
        {
            envelope.next (shape);
            ++releaseSamples;
        }
        EXPECT_LE (releaseSamples, expected + 1);
        EXPECT_GE (releaseSamples, expected - 1 - expected / 100);
    }
}

TEST (ReferenceDsp, EnvelopeDecaysToSustainAndRestartsFromItsLevel)
{
    EnvelopeShape shape;
    shape.set (0.001, 0.05, 0.4, 0.1, 48000.0);
    Envelope envelope;
    envelope.start ();
    for (int i = 0; i < 48000 / 5; ++i)
        envelope.next (shape);
    EXPECT_EQ (envelope.currentStage (), Envelope::Stage::sustain);
    EXPECT_FLOAT_EQ (envelope.level (), 0.4f);

    envelope.release ();
    for (int i = 0; i < 480; ++i)
        envelope.next (shape);
    const float releasedTo = envelope.level ();
    ASSERT_GT (releasedTo, 0.f);
    envelope.start (); // retrigger: no jump back to zero
    EXPECT_GE (envelope.next (shape), releasedTo);
}

TEST (ReferenceDsp, FilterPassesLowAndStopsHighFrequencies)
{
    struct Case
    {
        double frequency;
        double minGain;
        double maxGain;
    };
    constexpr double kRate = 48000.0;
    constexpr double kCutoff = 1000.0;
    const Case cases[] {
        {100.0, 0.95, 1.05}, {1000.0, 0.45, 0.55} /* 1 / damping at the cutoff */, {8000.0, 0.0, 0.02}};
    const float g = StateVariableFilter::warpedCutoff (static_cast<float> (kCutoff), static_cast<float> (kRate));
    const float k = StateVariableFilter::damping (0.f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequency);
        StateVariableFilter filter;
        double peakOut = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            const float out =
                filter.lowPass (static_cast<float> (std::sin (2.0 * kPi * c.frequency * i / kRate)), g, k);
            if (i > 24000)
                peakOut = std::max (peakOut, std::fabs (double (out)));
        }
        EXPECT_GE (peakOut, c.minGain);
        EXPECT_LE (peakOut, c.maxGain);
    }
}

} // namespace
} // namespace Pelmora::reference
