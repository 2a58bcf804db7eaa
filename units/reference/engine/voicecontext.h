// The sound parameters as the voices use them, smoothed and converted to
// the units of the synthesis, refreshed by the engine at every control tick.
#pragma once

#include "envelope.h"
#include "sawtables.h"

namespace Pelmora::reference {

// Samples between two control ticks. Voices ramp their pitch, filter and
// gain linearly from one tick to the next.
constexpr int kControlInterval = 16;

struct VoiceContext
{
    float sampleRate {48000.f};
    float maxCutoffHz {20000.f};

    float oscShape {0.f};    // 0 saw to 1 pulse
    float pulseWidth {0.5f}; // 0.05 to 0.95
    float fmMix {0.f};       // 0 band-limited oscillator to 1 FM pair
    float fmRatio {1.f};
    float fmIndex {0.f};
    float fmEnvAmount {0.f}; // 0 to 1
    float detuneCents {0.f};

    float cutoffOctaves {11.f}; // log2 of the cutoff in Hz
    float resonance {0.f};      // 0 to 1
    float filterEnvOctaves {0.f};
    float keyTrack {0.f}; // 0 to 1

    float bendRangeSemitones {2.f};
    float vibratoCents {0.f};
    float pressureOctaves {0.f};
    float timbreOctaves {0.f};
    float breathIndex {0.f};
    float tremoloDepth {0.f}; // 0 to 1

    float velocitySensitivity {0.f}; // 0 to 1
    float stereoSpread {0.f};        // 0 to 1

    float lfo {0.f}; // the vibrato and tremolo oscillator at this tick, -1 to 1

    const SawTables* sawTables {&SawTables::instance ()};

    EnvelopeShape ampShape;
    EnvelopeShape modShape;
};

} // namespace Pelmora::reference
