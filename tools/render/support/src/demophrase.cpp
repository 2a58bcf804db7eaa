#include "rendersupport/demophrase.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Pelmora::render {
namespace {

constexpr double kBeat = 0.625; // 96 beats per minute
constexpr double kBar = 4.0 * kBeat;
constexpr double kCurveStep = 0.01; // controller curves at 100 updates a second
constexpr double kPi = 3.14159265358979323846;
constexpr uint8_t kSustainController = 64;
constexpr uint8_t kTimbreController = 74;
constexpr uint8_t kPedalDown = 127;
constexpr uint8_t kPedalUp = 0;

struct Breakpoint
{
    double time;
    double value; // in the curve's own unit: semitones for pitch bend, 0..127 otherwise
};

uint16_t bendForSemitones (double semitones)
{
    const double value = kPitchBendCentre + semitones / kDemoPitchBendRangeSemitones * kPitchBendCentre;
    return static_cast<uint16_t> (std::clamp (std::lround (value), 0L, long {kPitchBendMaximum}));
}

uint16_t dataValue (double value)
{
    return static_cast<uint16_t> (std::clamp (std::lround (value), 0L, long {kMidiDataMaximum}));
}

class PhraseBuilder
{
public:
    // A note with fresh expression on its channel: MPE senders reset a
    // member channel's bend, pressure and timbre before each new note.
    void note (uint8_t channel, double start, double length, uint8_t pitch, uint8_t velocity, uint8_t timbre)
    {
        add (start, MidiEventKind::pitchBend, channel, 0, kPitchBendCentre);
        add (start, MidiEventKind::channelPressure, channel, 0, 0);
        add (start, MidiEventKind::controlChange, channel, kTimbreController, timbre);
        add (start, MidiEventKind::noteOn, channel, pitch, velocity);
        add (start + length, MidiEventKind::noteOff, channel, pitch, kDefaultReleaseVelocity);
    }

    void pressure (uint8_t channel, const std::vector<Breakpoint>& points)
    {
        curve (MidiEventKind::channelPressure, channel, 0, points, &dataValue);
    }

    void timbre (uint8_t channel, const std::vector<Breakpoint>& points)
    {
        curve (MidiEventKind::controlChange, channel, kTimbreController, points, &dataValue);
    }

    void glide (uint8_t channel, const std::vector<Breakpoint>& semitones)
    {
        curve (MidiEventKind::pitchBend, channel, 0, semitones, &bendForSemitones);
    }

    // Vibrato around a bend offset; its depth grows over the first half second.
    void vibrato (uint8_t channel, double start, double end, double centreSemitones, double depthSemitones,
                  double rateHz)
    {
        uint16_t last = bendForSemitones (centreSemitones);
        for (double t = start; t < end; t += kCurveStep)
        {
            const double depth = depthSemitones * std::min (1.0, (t - start) / 0.5);
            const double offset = depth * std::sin (2.0 * kPi * rateHz * (t - start));
            const uint16_t value = bendForSemitones (centreSemitones + offset);
            if (value != last)
                add (t, MidiEventKind::pitchBend, channel, 0, value);
            last = value;
        }
        add (end, MidiEventKind::pitchBend, channel, 0, bendForSemitones (centreSemitones));
    }

    void pedal (double time, bool down)
    {
        add (time, MidiEventKind::controlChange, kDemoMasterChannel, kSustainController, down ? kPedalDown : kPedalUp);
    }

    MidiSequence finish ()
    {
        std::stable_sort (sequence.events.begin (), sequence.events.end (),
                          [] (const MidiEvent& a, const MidiEvent& b) { return a.timeSeconds < b.timeSeconds; });
        sequence.durationSeconds = sequence.events.empty () ? 0.0 : sequence.events.back ().timeSeconds;
        return std::move (sequence);
    }

private:
    void add (double time, MidiEventKind kind, uint8_t channel, uint8_t data1, uint16_t value)
    {
        sequence.events.push_back ({time, kind, channel, data1, value});
    }

    // Eased (raised-cosine) segments between the breakpoints, sent only when
    // the quantised value changes, as a physical controller would.
    void curve (MidiEventKind kind, uint8_t channel, uint8_t data1, const std::vector<Breakpoint>& points,
                uint16_t (*quantise) (double))
    {
        if (points.empty ())
            return;
        int last = -1;
        for (size_t i = 0; i + 1 < points.size (); ++i)
        {
            const Breakpoint& from = points[i];
            const Breakpoint& to = points[i + 1];
            for (double t = from.time; t < to.time; t += kCurveStep)
            {
                const double phase = (t - from.time) / (to.time - from.time);
                const double eased = 0.5 - 0.5 * std::cos (kPi * phase);
                const uint16_t value = quantise (from.value + (to.value - from.value) * eased);
                if (value != last)
                    add (t, kind, channel, data1, value);
                last = value;
            }
        }
        const uint16_t final = quantise (points.back ().value);
        if (final != last)
            add (points.back ().time, kind, channel, data1, final);
    }

    MidiSequence sequence;
};

double beat (double beats)
{
    return beats * kBeat;
}

// Bars 1-2: Dm9 strummed, each voice on its own channel, sliding into G/B
// (every voice by its own interval, in both directions) at the bar line.
void addSlidingChord (PhraseBuilder& phrase)
{
    struct Voice
    {
        uint8_t channel, pitch, velocity, timbre;
        double swellPeak;      // seconds: when this voice's pressure peaks
        double slideSemitones; // where this voice glides at the end of bar 2
    };
    const Voice voices[] = {
        {1, 50, 84, 64, 1.6, -3.0}, {2, 53, 72, 64, 2.4, 2.0}, {3, 57, 76, 30, 3.0, 2.0},
        {4, 60, 70, 64, 1.2, 2.0},  {5, 64, 88, 90, 3.6, 2.0},
    };
    const double strum = 0.035;
    const double release = 3.0 * kBar;
    for (size_t i = 0; i < std::size (voices); ++i)
    {
        const Voice& v = voices[i];
        const double start = static_cast<double> (i) * strum;
        phrase.note (v.channel, start, release - start, v.pitch, v.velocity, v.timbre);
        phrase.pressure (v.channel, {{start, 10}, {v.swellPeak, 110}, {4.4, 45}, {5.2, 80}, {release - 0.3, 30}});
        phrase.glide (v.channel, {{4.4, 0.0}, {5.0, v.slideSemitones}});
    }
    phrase.timbre (3, {{0.5, 30}, {4.0, 112}, {7.0, 60}});
    phrase.timbre (5, {{1.0, 90}, {4.5, 20}, {6.5, 70}});
    phrase.vibrato (5, 5.4, release - 0.2, 2.0, 0.3, 5.5);
}

// Bars 3-5: the melody, over the sustain pedal on the master channel.
void addMelody (PhraseBuilder& phrase)
{
    struct Note
    {
        double startBeat, lengthBeats;
        uint8_t pitch, velocity, channel;
    };
    const double offset = 2.0 * kBar;
    const Note notes[] = {
        {0.0, 1.0, 69, 90, 6},  {1.0, 1.0, 72, 84, 7},  {2.0, 2.0, 76, 100, 8}, {4.0, 0.5, 74, 80, 9},
        {4.5, 0.5, 72, 76, 14}, {5.0, 1.0, 71, 82, 15}, {6.0, 2.0, 72, 92, 6},  {8.0, 1.0, 71, 86, 7},
        {9.0, 1.0, 68, 80, 8},  {10.0, 2.0, 69, 96, 9},
    };
    for (const Note& n : notes)
    {
        const double start = offset + beat (n.startBeat);
        const double length = beat (n.lengthBeats) * 0.9; // a little detached; the pedal joins
        phrase.note (n.channel, start, length, n.pitch, n.velocity, static_cast<uint8_t> (40 + n.velocity / 2));
        if (n.lengthBeats >= 2.0)
        {
            phrase.pressure (n.channel, {{start, 40}, {start + length * 0.7, 120}, {start + length, 70}});
            phrase.vibrato (n.channel, start + 0.35, start + length, 0.0, 0.25, 5.0);
        }
        else
        {
            phrase.pressure (n.channel, {{start, 90}, {start + length, 35}});
        }
    }
    // Pedal changes just after each bar line, as a player re-pedals.
    phrase.pedal (offset + 0.02, true);
    phrase.pedal (offset + kBar - 0.03, false);
    phrase.pedal (offset + kBar + 0.05, true);
    phrase.pedal (offset + 2.0 * kBar - 0.03, false);
    phrase.pedal (offset + 2.0 * kBar + 0.05, true);
    phrase.pedal (offset + 3.0 * kBar, false);
}

// Bars 4 and 5: two pads under the melody; the second (E7) resolves to A
// minor by per-voice glides before the end.
void addPads (PhraseBuilder& phrase)
{
    const double first = 3.0 * kBar;
    const double second = 4.0 * kBar;
    const double end = 5.0 * kBar;
    const uint8_t fmaj7[] = {53, 57, 60, 64};
    for (int i = 0; i < 4; ++i)
    {
        const auto channel = static_cast<uint8_t> (10 + i);
        phrase.note (channel, first, kBar, fmaj7[i], 60, 50);
        phrase.pressure (channel, {{first, 20}, {first + 0.8 + 0.3 * i, 85}, {second, 30}});
    }
    phrase.timbre (12, {{first, 50}, {second - 0.2, 100}});

    const uint8_t e7[] = {52, 56, 59, 62};
    const double resolveSemitones[] = {0.0, 1.0, 1.0, 2.0}; // E7 -> Am
    for (int i = 0; i < 4; ++i)
    {
        const auto channel = static_cast<uint8_t> (1 + i);
        phrase.note (channel, second, kBar, e7[i], 64, 56);
        phrase.pressure (channel, {{second, 25}, {second + 1.2, 90}, {end, 40}});
        if (resolveSemitones[i] != 0.0)
            phrase.glide (channel, {{second + 1.6 + 0.1 * i, 0.0}, {second + 2.1 + 0.1 * i, resolveSemitones[i]}});
    }
}

} // namespace

MidiSequence makeDemoPhrase ()
{
    PhraseBuilder phrase;
    addSlidingChord (phrase);
    addMelody (phrase);
    addPads (phrase);
    return phrase.finish ();
}

} // namespace Pelmora::render
