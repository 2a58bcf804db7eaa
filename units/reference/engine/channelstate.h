// What the engine keeps for one MIDI channel: its control parameters (the
// values set at 0x9000 + channel * 0x100 + slot, and their smoothed
// course) and the performance state its MIDI messages set.
#pragma once

#include "parametertable.h"
#include "smoothing.h"

#include <array>

namespace pelmora::reference {

struct ChannelState
{
    std::array<float, kChannelControlCount> target {};
    std::array<float, kChannelControlCount> smoothed {};
    float panTarget {0.f}; // -1 (left) to 1 (right), from control change 10
    float pan {0.f};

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
        for (int i = 0; i < kChannelControlCount; ++i)
            approach (smoothed[i], target[i], coef);
        approach (pan, panTarget, coef);
    }

    float control (ChannelControl control) const { return smoothed[control]; }
};

} // namespace pelmora::reference
