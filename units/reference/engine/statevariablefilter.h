// Low-pass state-variable filter in the trapezoidal (zero-delay feedback)
// form. It stays stable while its coefficients move every sample, which the
// voices rely on for click-free cutoff sweeps.
#pragma once

#include <cmath>

namespace Pelmora::reference {

class StateVariableFilter
{
public:
    // The prewarped cutoff: tan (pi * cutoff / sampleRate).
    static float warpedCutoff (float cutoffHz, float sampleRate)
    {
        constexpr float kPi = 3.14159265358979323846f;
        return std::tan (kPi * cutoffHz / sampleRate);
    }

    // Damping from resonance 0 to 1: 2 (no peak) down to just above
    // self-oscillation.
    static float damping (float resonance) { return 2.f - 1.94f * resonance; }

    // One sample; g the warped cutoff, k the damping.
    float lowPass (float input, float g, float k)
    {
        const float a1 = 1.f / (1.f + g * (g + k));
        const float a2 = g * a1;
        const float a3 = g * a2;
        const float v3 = input - ic2eq;
        const float v1 = a1 * ic1eq + a2 * v3;
        const float v2 = ic2eq + a2 * ic1eq + a3 * v3;
        ic1eq = 2.f * v1 - ic1eq;
        ic2eq = 2.f * v2 - ic2eq;
        return v2;
    }

    void clear () { ic1eq = ic2eq = 0.f; }
    bool isFinite () const { return std::isfinite (ic1eq) && std::isfinite (ic2eq); }

private:
    float ic1eq {0.f};
    float ic2eq {0.f};
};

} // namespace Pelmora::reference
