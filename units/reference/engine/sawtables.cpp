#include "sawtables.h"

#include <algorithm>
#include <cmath>

namespace Pelmora::reference {

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

const SawTables& SawTables::instance ()
{
    static const SawTables tables;
    return tables;
}

// Level l holds the rising saw 2p - 1 = -(2/pi) sum sin (2 pi k p) / k,
// summed up to kMaxHarmonics * 2^(-l/2) harmonics. The sines come from the
// Chebyshev recurrence sin ((k+1)x) = 2 cos x sin (kx) - sin ((k-1)x).
SawTables::SawTables ()
{
    for (int level = 0; level < kLevelCount; ++level)
    {
        const int harmonicsHere =
            std::max (1, static_cast<int> (std::floor (kMaxHarmonics * std::pow (2.0, -0.5 * level) + 1e-9)));
        harmonicCounts[static_cast<size_t> (level)] = harmonicsHere;
        auto& table = tables[static_cast<size_t> (level)];
        for (int n = 0; n < kTableSize; ++n)
        {
            const double x = 2.0 * kPi * n / kTableSize;
            const double twoCos = 2.0 * std::cos (x);
            double previous = 0.0;         // sin (0 x)
            double current = std::sin (x); // sin (1 x)
            double sum = 0.0;
            for (int k = 1; k <= harmonicsHere; ++k)
            {
                sum += current / k;
                const double next = twoCos * current - previous;
                previous = current;
                current = next;
            }
            table[static_cast<size_t> (n)] = static_cast<float> (-2.0 / kPi * sum);
        }
        table[kTableSize] = table[0];
    }
}

SawTables::Selection SawTables::select (float increment) const
{
    // position = l where the richest table allowed, with its top harmonic at
    // half the sample rate, would be level l: kMaxHarmonics * 2^(-l/2) = 0.5 / increment.
    const float position = 2.f * std::log2 (std::max (increment, 1e-9f) * (2.f * kMaxHarmonics));
    // The richer table is the next level at or above the position, so that
    // it never holds a harmonic past the limit; the blend moves towards it as
    // the pitch falls towards the point where one level richer is allowed.
    const float ceiling = std::ceil (position);
    const int richer = std::clamp (static_cast<int> (ceiling), 0, kLevelCount - 1);
    const int poorer = std::min (richer + 1, kLevelCount - 1);
    const float weight = position <= 0.f ? 1.f : std::clamp (ceiling - position, 0.f, 1.f);
    return {tables[static_cast<size_t> (richer)].data (), tables[static_cast<size_t> (poorer)].data (), weight,
            richer, poorer};
}

} // namespace Pelmora::reference
