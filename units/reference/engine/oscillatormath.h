// Oscillator building blocks. Phases are in cycles (0 to 1), increments in
// cycles per sample.
#pragma once

#include <cmath>

namespace Pelmora::reference {

// sin (2 pi x) for any x, by folding into a quarter cycle and a ninth-order
// Taylor polynomial: error below 4e-6, so its own harmonics stay near
// -110 dB, far under anything audible.
inline float sin2pi (float x)
{
    // Adding and removing 1.5 * 2^23 rounds to the nearest integer in the
    // default rounding mode, much cheaper than floor on baseline x86-64.
    constexpr float kRoundingMagic = 12582912.f;
    x -= (x + kRoundingMagic) - kRoundingMagic; // [-0.5, 0.5]
    if (x > 0.25f)
        x = 0.5f - x;
    else if (x < -0.25f)
        x = -0.5f - x;
    constexpr float kTwoPi = 6.28318530717958647692f;
    const float t = x * kTwoPi;
    const float t2 = t * t;
    return t * (1.f + t2 * (-1.f / 6.f + t2 * (1.f / 120.f + t2 * (-1.f / 5040.f + t2 * (1.f / 362880.f)))));
}

inline float wrapPhase (float phase)
{
    return phase - std::floor (phase);
}

} // namespace Pelmora::reference
