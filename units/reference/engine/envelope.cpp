#include "envelope.h"

#include <algorithm>
#include <cmath>

namespace Pelmora::reference {

namespace {

// How far beyond its end a segment aims: a large overshoot makes the attack
// nearly linear, a small one makes decay and release nearly exponential.
constexpr double kAttackOvershoot = 0.3;
constexpr double kDecayOvershoot = 0.0001;
constexpr double kSustainFollowSeconds = 0.005;
constexpr double kQuickReleaseSeconds = 0.004;

double segmentCoef (double seconds, double overshoot, double sampleRate)
{
    const double samples = std::max (seconds * sampleRate, 1.0);
    return std::exp (-std::log ((1.0 + overshoot) / overshoot) / samples);
}

} // namespace

void EnvelopeShape::set (double attackSeconds, double decaySeconds, double sustainLevel, double releaseSeconds,
                         double sampleRate)
{
    sustain = std::clamp (sustainLevel, 0.0, 1.0);

    attackCoef = segmentCoef (attackSeconds, kAttackOvershoot, sampleRate);
    attackBase = (1.0 + kAttackOvershoot) * (1.0 - attackCoef);

    decayCoef = segmentCoef (decaySeconds, kDecayOvershoot, sampleRate);
    decayBase = (sustain - kDecayOvershoot) * (1.0 - decayCoef);

    releaseCoef = segmentCoef (releaseSeconds, kDecayOvershoot, sampleRate);
    releaseBase = -kDecayOvershoot * (1.0 - releaseCoef);

    quickReleaseCoef = segmentCoef (kQuickReleaseSeconds, kDecayOvershoot, sampleRate);
    quickReleaseBase = -kDecayOvershoot * (1.0 - quickReleaseCoef);

    sustainFollow = 1.0 - std::exp (-1.0 / (kSustainFollowSeconds * sampleRate));
}

} // namespace Pelmora::reference
