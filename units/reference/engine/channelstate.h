// What the engine keeps for one MIDI channel: its control parameters (the
// values set at 0x9000 + channel * 0x100 + slot, and their smoothed
// course) and the performance state its MIDI messages set; and what a voice
// plays with, its channel's controls combined with its zone master's.
#pragma once

#include "parametertable.h"
#include "registeredparameters.h"
#include "smoothing.h"

#include <algorithm>
#include <array>

namespace Pelmora::reference {

struct ChannelState
{
    std::array<float, kChannelControlCount> target {};
    std::array<float, kChannelControlCount> smoothed {};
    float panTarget {0.f}; // -1 (left) to 1 (right), from control change 10
    float pan {0.f};
    bool panSet {false};          // control change 10 has arrived on this channel
    float expressionTarget {1.f}; // 0 to 1, from control change 11
    float expression {1.f};
    // Set by registered parameter 0; negative: the Bend Range parameter's.
    float bendRangeSemitones {-1.f};
    RegisteredParameterSelection registeredParameter;

    bool sustainPedal {false};
    bool portamentoOn {false};
    float portamentoSeconds {0.f};
    int portamentoControlKey {-1}; // the key the next note glides from (control change 84)
    int lastNote {-1};

    // Forgets the notes played: the next note has nothing to glide from.
    // Controller settings (pan, expression, pedal, portamento, bend range)
    // stay, as they stay with the host that sent them.
    void forgetNotes ()
    {
        portamentoControlKey = -1;
        lastNote = -1;
    }

    void snapSmoothing ()
    {
        smoothed = target;
        pan = panTarget;
        expression = expressionTarget;
    }

    void smooth (float coef)
    {
        for (size_t i = 0; i < smoothed.size (); ++i)
            approach (smoothed[i], target[i], coef);
        approach (pan, panTarget, coef);
        approach (expression, expressionTarget, coef);
    }

    float control (ChannelControl control) const { return smoothed[static_cast<size_t> (control)]; }

    // The bend in semitones, from the centre, with this channel's range.
    float bendSemitones (float defaultRange) const
    {
        const float range = bendRangeSemitones >= 0.f ? bendRangeSemitones : defaultRange;
        return (smoothed[kPitchBend] - kPitchBendCentre) * (1.f / kPitchBendCentre) * range;
    }
};

// The controls one voice plays with.
struct ChannelExpression
{
    std::array<float, kChannelControlCount> controls {};
    float pan {0.f};
    float expression {1.f};
    float bendSemitones {0.f};

    float control (ChannelControl control) const { return controls[static_cast<size_t> (control)]; }
};

// A note's controls on a member channel of a zone: those of its own channel
// combined with the zone master's, so that a player's master-channel gesture
// moves every note of the zone and each note keeps its own expression on top
// (MPE), and so that a host which folds every channel's controllers onto
// channel 0 moves the notes of every channel (the plain class, under the
// lower zone the instrument starts with). Each rule leaves the other side
// alone while one side rests at its default:
//   - pitch bend: the two bends add, each with its own channel's range;
//   - modulation, breath, pressure and foot: they add, clamped to 0 ... 1;
//   - timbre: the offsets from its centre 0.5 add, clamped to 0 ... 1;
//   - channel volume and expression: the two multiply;
//   - pan: the note's own channel's pan once that channel has received one
//     (control change 10), the master channel's otherwise, so that a file
//     whose channels each set their own pan keeps them apart.
// A note on a master channel, or on a channel in no zone, plays with its
// own controls as they are (ownExpression).
inline ChannelExpression combineWithMaster (const ChannelState& own, const ChannelState& master, float defaultRange)
{
    static_assert (kChannelControlCount == 7, "every channel control needs its rule here");
    auto sum = [&own, &master] (ChannelControl c) {
        const auto at = static_cast<size_t> (c);
        return std::clamp (own.smoothed[at] + master.smoothed[at], 0.f, 1.f);
    };
    ChannelExpression e;
    e.controls[kModulation] = sum (kModulation);
    e.controls[kBreath] = sum (kBreath);
    e.controls[kPressure] = sum (kPressure);
    e.controls[kFoot] = sum (kFoot);
    e.controls[kTimbre] = std::clamp (own.smoothed[kTimbre] + master.smoothed[kTimbre] - 0.5f, 0.f, 1.f);
    e.controls[kPitchBend] = own.smoothed[kPitchBend] + (master.smoothed[kPitchBend] - kPitchBendCentre);
    e.controls[kChannelVolume] = own.smoothed[kChannelVolume] * master.smoothed[kChannelVolume];
    e.pan = own.panSet ? own.pan : master.pan;
    e.expression = own.expression * master.expression;
    e.bendSemitones = own.bendSemitones (defaultRange) + master.bendSemitones (defaultRange);
    return e;
}

inline ChannelExpression ownExpression (const ChannelState& own, float defaultRange)
{
    ChannelExpression e;
    e.controls = own.smoothed;
    e.pan = own.pan;
    e.expression = own.expression;
    e.bendSemitones = own.bendSemitones (defaultRange);
    return e;
}

} // namespace Pelmora::reference
