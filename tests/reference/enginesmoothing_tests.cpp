// Smoothed parameters settle on exactly the values set: what a note sounds
// like depends on the parameter values, not on the way they got there. A
// host that reopens a project reaches the saved values along another path
// than the session that saved them, and must hear the same samples.
#include "enginetestsupport.h"

#include "engine/parametertable.h"
#include "engine/referenceengine.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Pelmora::reference {
namespace {

using test::kTestSampleRate;
using test::peak;
using test::renderFrames;
using test::sendNoteOn;
using test::StereoBuffer;

constexpr int kWarmPad = 2;
constexpr ParameterAddress kChannel2PitchBend = kChannelControlAddressBase + kChannelControlStride + kPitchBendSlot;
constexpr ParameterAddress kChannel2Timbre = kChannelControlAddressBase + kChannelControlStride + kTimbreSlot;

// Every global parameter moves (the preset), and two of a channel's controls.
void setEdits (ReferenceEngine& engine)
{
    engine.setParameter (kPreset, kWarmPad);
    engine.setParameter (kResonance, 55.f);
    engine.setParameter (kChannel2PitchBend, 9000.f);
    engine.setParameter (kChannel2Timbre, 0.8f);
}

StereoBuffer playNote (ReferenceEngine& engine)
{
    sendNoteOn (engine, 1, 60, 100);
    return renderFrames (engine, test::secondsToFrames (0.5));
}

bool sameSamples (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size () == b.size () && std::memcmp (a.data (), b.data (), a.size () * sizeof (float)) == 0;
}

TEST (ReferenceEngineSmoothing, ValuesReachedBySmoothingSoundAsValuesTakenAtOnce)
{
    // Smoothed for a second, a hundred times the smoothing time; a whole
    // number of control ticks, so both engines start the note on a tick.
    ReferenceEngine smoothed;
    smoothed.prepare (kTestSampleRate, test::kTestBlockSize);
    renderFrames (smoothed, 4800);
    setEdits (smoothed);
    renderFrames (smoothed, 48000);

    // Taken at once: reset snaps the smoothing to the values set.
    ReferenceEngine snapped;
    snapped.prepare (kTestSampleRate, test::kTestBlockSize);
    setEdits (snapped);
    snapped.reset ();

    const StereoBuffer fromSmoothing = playNote (smoothed);
    const StereoBuffer atOnce = playNote (snapped);
    ASSERT_GT (peak (atOnce.left), 0.01f);
    EXPECT_TRUE (sameSamples (fromSmoothing.left, atOnce.left));
    EXPECT_TRUE (sameSamples (fromSmoothing.right, atOnce.right));
    EXPECT_EQ (smoothed.parameterValues (), snapped.parameterValues ());
}

} // namespace
} // namespace Pelmora::reference
