// The reference instrument's MIDI channels through the built bundle, in both
// classes. Channel 1 (index 0) is the master channel: its pitch bend and
// volume reach the notes of every channel. The plain class folds every
// channel's controllers onto channel 1, so in it an ordinary file's bend or
// volume on any channel reaches the notes of every channel; the "(MPE)"
// class keeps each member channel's expression on its own notes.
#include "instrumentperformance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Pelmora::InstrumentTests {
namespace {

using namespace Steinberg;

constexpr int16 kPitch = 57; // A3, 220 Hz
constexpr double kPitchHz = 220.0;
constexpr double kFullBendUpHz = kPitchHz * 1.122462048309373; // two semitones, the default range
constexpr int32 kFrames = int32 (0.4 * kSampleRate);
constexpr size_t kSettled = size_t (0.15 * kSampleRate);

struct RoutingCase
{
    int16 controlChannel;
    int16 noteChannel;
    bool reachesNoteInPlain;
    bool reachesNoteInMpe;
};

// Member channels are 1 and 2 here; 0 is the master channel, 15 the last.
const RoutingCase kRoutingCases[] {
    {1, 1, true, true},  // the note's own channel
    {1, 2, true, false}, // another member channel: folded onto channel 0 in the plain class only
    {0, 2, true, true},  // the master channel
    {15, 15, true, true},
};

std::string routingTrace (const RoutingCase& c, bool plain)
{
    return (testing::Message () << (plain ? "plain" : "MPE") << " class, control on channel index "
                                << c.controlChannel << ", note on channel index " << c.noteChannel)
        .GetString ();
}

TEST (InstrumentChannels, PitchBendReachesTheNotesItsClassRoutesItTo)
{
    for (const RoutingCase& c : kRoutingCases)
        for (bool plain : {true, false})
        {
            SCOPED_TRACE (routingTrace (c, plain));
            std::vector<PerformanceEvent> events = sinePatch ();
            events.push_back ({0, PerformanceEvent::controller, c.controlChannel, Vst::kPitchBend, 1.0});
            events.push_back ({0, PerformanceEvent::noteOn, c.noteChannel, kPitch, 0.8});
            const StereoSignal out = perform (pluginClass (plain), events, kFrames);
            const double expected = (plain ? c.reachesNoteInPlain : c.reachesNoteInMpe) ? kFullBendUpHz : kPitchHz;
            EXPECT_NEAR (zeroCrossingFrequency (out.left, kSettled), expected, expected * 2e-3);
        }
}

// Level of a held note with the channel volume given by control change 7.
double levelDb (bool plain, int16 volumeChannel, int16 noteChannel, int volume)
{
    std::vector<PerformanceEvent> events;
    if (volume >= 0)
        events.push_back ({0, PerformanceEvent::controller, volumeChannel, Vst::kCtrlVolume, volume / 127.0});
    events.push_back ({0, PerformanceEvent::noteOn, noteChannel, kPitch, 0.8});
    const StereoSignal out = perform (pluginClass (plain), events, kFrames);
    return 20.0 * std::log10 (rms (out.left, kSettled) + rms (out.right, kSettled));
}

// Volume 80 of 127 is 40 log10 (80 / 127) = -8.03 dB: channel volume acts on
// the square of its value, as General MIDI's volume curve does.
TEST (InstrumentChannels, ChannelVolumeSetsTheLevelOfTheNotesItsClassRoutesItTo)
{
    constexpr int kVolume = 80;
    const double expectedDb = 40.0 * std::log10 (kVolume / 127.0);
    for (const RoutingCase& c : kRoutingCases)
        for (bool plain : {true, false})
        {
            SCOPED_TRACE (routingTrace (c, plain));
            const double full = levelDb (plain, c.controlChannel, c.noteChannel, -1);
            const double measured = levelDb (plain, c.controlChannel, c.noteChannel, kVolume) - full;
            EXPECT_NEAR (measured, (plain ? c.reachesNoteInPlain : c.reachesNoteInMpe) ? expectedDb : 0.0, 0.05);
        }
}

// A song on channel 16 plays at the same level in both classes.
TEST (InstrumentChannels, ASongOnTheLastChannelPlaysAtTheSameLevelInBothClasses)
{
    EXPECT_NEAR (levelDb (true, 15, 15, 80), levelDb (false, 15, 15, 80), 0.01);
}

} // namespace
} // namespace Pelmora::InstrumentTests
