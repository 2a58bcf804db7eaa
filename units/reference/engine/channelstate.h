// What the engine keeps for one MIDI channel: its control parameters (the
// values set at 0x9000 + channel * 0x100 + slot, and their smoothed
// course) and the performance state its MIDI messages set; and what a voice
// plays with, its channel's controls combined with the master channel's.
#pragma once

#include "parametertable.h"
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
    bool panSet {false}; // control change 10 has arrived on this channel

    bool sustainPedal {false};
    bool portamentoOn {false};
    float portamentoSeconds {0.f};
    int portamentoControlKey {-1}; // the key the next note glides from (control change 84)
    int lastNote {-1};

    // Forgets the notes played: the next note has nothing to glide from.
    // Controller settings (pan, pedal, portamento) stay, as they stay with the
    // host that sent them.
    void forgetNotes ()
    {
        portamentoControlKey = -1;
        lastNote = -1;
    }

    void snapSmoothing ()
    {
        smoothed = target;
        pan = panTarget;
    }

    void smooth (float coef)
    {
        for (size_t i = 0; i < smoothed.size (); ++i)
            approach (smoothed[i], target[i], coef);
        approach (pan, panTarget, coef);
    }

    float control (ChannelControl control) const { return smoothed[static_cast<size_t> (control)]; }
};

// The master channel: channel 0 (MIDI channel 1), the master channel of the
// MPE lower zone. Its controls reach the notes of every channel.
constexpr int kMasterChannel = 0;

// The controls one voice plays with.
struct ChannelExpression
{
    std::array<float, kChannelControlCount> controls {};
    float pan {0.f};

    float control (ChannelControl control) const { return controls[static_cast<size_t> (control)]; }
};

// A note's controls: those of its own channel combined with the master
// channel's, so that a player's master-channel gesture moves every note and
// each note keeps its own expression on top (MPE), and so that a host which
// folds every channel's controllers onto channel 0 moves the notes of every
// channel (the plain class). Each rule leaves the other side alone while one
// side rests at its default:
//   - pitch bend: the two bends add (as offsets from the centre), so the
//     two together may reach twice the bend range;
//   - modulation, breath, pressure and foot: they add, clamped to 0 ... 1;
//   - timbre: the offsets from its centre 0.5 add, clamped to 0 ... 1;
//   - channel volume: the two multiply;
//   - pan: the note's own channel's pan once that channel has received one
//     (control change 10), the master channel's otherwise, so that a file
//     whose channels each set their own pan keeps them apart.
// A note on the master channel itself plays with its controls as they are.
inline ChannelExpression combineWithMaster (const ChannelState& own, const ChannelState& master)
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
    return e;
}

inline ChannelExpression ownExpression (const ChannelState& own)
{
    ChannelExpression e;
    e.controls = own.smoothed;
    e.pan = own.pan;
    return e;
}

} // namespace Pelmora::reference
