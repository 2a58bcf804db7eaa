// The parameter conversions as they were first written, kept as the
// reference that the production code (the same results, computed with bit
// manipulation and a shortcut for the common case) is compared with bit for
// bit, and timed against. A deliberate copy: never change it.
#include "conversionreference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace Pelmora {
namespace Reference {

namespace {

// How far from the ideal value the search for an exact normalized value
// looks, in steps of the candidate's type; the ideal value is off by a few
// roundings at most.
constexpr int kSearchSteps = 3;
constexpr int kFloatSignificandBits = 24;

bool hasWidth (const ParameterRange& range)
{
    return range.minValue < range.maxValue;
}

// The normalized value as the range places it, without rounding to a grid.
double idealNormalized (uint64_t address, float unitValue, const ParameterRange& range)
{
    const double width = hasWidth (range) ? double (range.maxValue) - double (range.minValue) : 1.0;
    double normalized = (double (unitValue) - double (range.minValue)) / width;
    if (UnitProfile::isPitchBendAddress (address))
        normalized *= UnitProfile::kPitchBendScaleInverse;
    return normalized;
}

// 2^exponent, exactly, for the exponents of normal doubles; cheaper than
// ldexp on the processing thread.
double powerOfTwo (int exponent)
{
    const uint64_t bits = uint64_t (exponent + 1023) << 52;
    double value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

// The first multiple of 2^exponent at or above value.
double multipleAtOrAbove (double value, int exponent)
{
    return std::ceil (value * powerOfTwo (-exponent)) * powerOfTwo (exponent);
}

// Of the unit values whose normalized value rounds to the float sent, the
// one with the shortest binary fraction, so that a value such as -4 or 30
// that a unit's preset holds comes back as it was; fallback when there is
// none.
float shortestUnitValue (uint32_t id, float sent, const ParameterRange& range, float fallback)
{
    const double width = double (range.maxValue) - double (range.minValue);
    const double unitScale = UnitProfile::isPitchBendAddress (id) ? UnitProfile::kPitchBendScale : 1.0;
    auto unitAt = [&] (double position) { return position * unitScale * width + double (range.minValue); };
    const double low = std::max (unitAt ((double (sent) + std::nextafter (sent, -1.f)) / 2), double (range.minValue));
    const double high = std::min (unitAt ((double (sent) + std::nextafter (sent, 2.f)) / 2), double (range.maxValue));
    const double largest = std::max (std::fabs (low), std::fabs (high));
    // Zero, or too small for the exponents to stay those of normal doubles.
    if (!(low <= high) || !(largest >= 0x1p-900))
        return fallback;

    // The largest power of two with a multiple in the interval (found by
    // bisection over the exponents: halving a step keeps its multiples),
    // then smaller ones until a multiple passes the checks.
    auto hasMultiple = [&] (int exponent) { return multipleAtOrAbove (low, exponent) <= high; };
    // Above largest the only multiple can be zero; below finest the floats
    // near largest have no more bits.
    const int magnitude = std::ilogb (largest);
    int coarsest = magnitude + 1;
    const int finest = magnitude - kFloatSignificandBits;
    if (!hasMultiple (coarsest))
    {
        int fine = finest;
        while (coarsest - fine > 1)
        {
            const int middle = (fine + coarsest) / 2;
            (hasMultiple (middle) ? fine : coarsest) = middle;
        }
        coarsest = fine;
    }
    for (int exponent = coarsest; exponent >= finest; --exponent)
    {
        const double candidate = multipleAtOrAbove (low, exponent);
        if (candidate > high)
            continue;
        const float value = float (candidate);
        if (double (value) == candidate && float (idealNormalized (id, value, range)) == sent)
            return value;
    }
    return fallback;
}

double clampNormalized (double normalized)
{
    // In this order, so that NaN (which fails both tests) ends at 1.
    normalized = normalized < 1.0 ? normalized : 1.0;
    normalized = normalized > 0.0 ? normalized : 0.0;
    return normalized;
}

bool landsOn (uint64_t address, double normalized, float unitValue, const ParameterRange& range)
{
    return Reference::normalizedToUnit (uint32_t (address), normalized, range) == unitValue;
}

// The candidate of type T nearest to ideal (within kSearchSteps of it) that
// converts back to unitValue; false when there is none.
template <class T>
bool findExact (uint64_t address, float unitValue, const ParameterRange& range, double ideal, double& found)
{
    const T centre = T (ideal);
    T below = centre;
    T above = centre;
    for (int step = 0; step <= kSearchSteps; ++step)
    {
        // Of two candidates at the same step, the one nearer to ideal.
        const bool belowFirst = ideal - double (below) <= double (above) - ideal;
        for (const T candidate : {belowFirst ? below : above, belowFirst ? above : below})
        {
            const double normalized = double (candidate);
            if (normalized >= 0.0 && normalized <= 1.0 && landsOn (address, normalized, unitValue, range))
            {
                found = normalized;
                return true;
            }
        }
        below = std::nextafter (below, T (0));
        above = std::nextafter (above, T (2));
    }
    return false;
}

} // namespace

double unitToNormalized (uint64_t address, float unitValue, const ParameterRange& range)
{
    const double ideal = clampNormalized (idealNormalized (address, unitValue, range));
    if (!hasWidth (range) || !(unitValue >= range.minValue && unitValue <= range.maxValue))
        return ideal;

    // Hosts commonly keep normalized values as 32-bit floats: a value that is
    // a float already survives them. A double serves where no float lands
    // exactly: where the range's floats are denser than the normalized
    // floats, and very close to zero in a range around zero.
    double exact = ideal;
    if (findExact<float> (address, unitValue, range, ideal, exact) ||
        findExact<double> (address, unitValue, range, ideal, exact))
        return exact;
    return ideal;
}

float normalizedToUnit (uint32_t id, double normalized, const ParameterRange& range)
{
    // In 64-bit: the product of a float-valued normalized value and a range
    // width is exact there, so only the sum and the final narrowing round.
    const double width = double (range.maxValue) - double (range.minValue);
    double scaled = normalized;
    if (UnitProfile::isPitchBendAddress (id))
        scaled *= UnitProfile::kPitchBendScale;
    const float plain = float (scaled * width + double (range.minValue));
    if (!hasWidth (range) || !(normalized >= 0.0 && normalized <= 1.0) || double (float (normalized)) != normalized)
        return plain + 0.f; // +0.0 at the centre of a range around zero

    // A float-valued normalized value may be what a host that keeps floats
    // made of a finer one, and where the range's floats are denser than the
    // normalized ones a float stands for several unit values.
    return shortestUnitValue (id, float (normalized), range, plain) + 0.f;
}

} // namespace Reference
} // namespace Pelmora
