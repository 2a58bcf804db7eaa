#include "processor/parameterconversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <type_traits>

namespace Pelmora {

namespace {

// How far from the ideal value the search for an exact normalized value
// looks, in steps of the candidate's type; the ideal value is off by a few
// roundings at most.
constexpr int kSearchSteps = 3;
constexpr int kFloatSignificandBits = 24;

// The normalized value as the range places it, without rounding to a grid.
// (A scale of 1 leaves the quotient as it is.)
double idealNormalized (float unitValue, const ConversionConstants& c)
{
    return (double (unitValue) - c.minimum) / c.normalizedWidth * c.unitScaleInverse;
}

// The same bits as another type (std::bit_cast before C++20).
template <class To, class From>
To bitCast (From from)
{
    static_assert (sizeof (To) == sizeof (From));
    To to;
    std::memcpy (&to, &from, sizeof (to));
    return to;
}

// 2^exponent, exactly, for the exponents of normal doubles; cheaper than
// ldexp on the processing thread.
double powerOfTwo (int exponent)
{
    return bitCast<double> (uint64_t (exponent + 1023) << 52);
}

// The exponent of a normal double, as std::ilogb gives it, from its bits.
int exponentOf (double value)
{
    return int ((bitCast<uint64_t> (value) >> 52) & 0x7FF) - 1023;
}

constexpr uint32_t kFloatSign = 0x80000000u;

// The neighbours of a finite float, as std::nextafter towards plus and minus
// infinity gives them (either zero steps to the smallest subnormal), from
// the bits: the library call costs more than the rest of a conversion.
float floatAbove (float value)
{
    const auto bits = bitCast<uint32_t> (value);
    if (bits == kFloatSign)
        return bitCast<float> (uint32_t (1));
    return bitCast<float> ((bits & kFloatSign) != 0 ? bits - 1 : bits + 1);
}

float floatBelow (float value)
{
    const auto bits = bitCast<uint32_t> (value);
    if (bits == 0)
        return bitCast<float> (kFloatSign | 1);
    return bitCast<float> ((bits & kFloatSign) != 0 ? bits + 1 : bits - 1);
}

// The next candidates of a search among non-negative values below 2, as
// std::nextafter towards 0 and towards 2 gives them.
template <class T>
using BitsOf = std::conditional_t<sizeof (T) == 4, uint32_t, uint64_t>;

template <class T>
T towardZero (T value)
{
    const auto bits = bitCast<BitsOf<T>> (value);
    return bitCast<T> (BitsOf<T> (bits - (bits != 0)));
}

template <class T>
T upward (T value)
{
    return bitCast<T> (BitsOf<T> (bitCast<BitsOf<T>> (value) + 1));
}

// The first multiple of 2^exponent at or above value.
double multipleAtOrAbove (double value, int exponent)
{
    return std::ceil (value * powerOfTwo (-exponent)) * powerOfTwo (exponent);
}

// Of one sign and ordered: the multiple of the largest power of two that has
// a multiple in [low, high] (it has only one, or the next power would have
// one too), as the search's multipleAtOrAbove finds it at that power. The
// power is 2^e of the binade of the end farther from zero when the other
// end lies in a lower binade (2^e itself lies between them); within one
// binade, the multiples of 2^k of the significands' units in [near, far]
// are those in (near - 1, far], so the highest bit in which near - 1 and far
// differ is k, and far with its bits below k cleared is the multiple.
double coarsestMultiple (double low, double high)
{
    const bool negative = high < 0.0;
    const auto nearBits = bitCast<uint64_t> (negative ? -high : low);
    auto farBits = bitCast<uint64_t> (negative ? -low : high);
    constexpr uint64_t kFraction = (uint64_t (1) << 52) - 1;
    if ((nearBits >> 52) != (farBits >> 52))
        farBits &= ~kFraction;
    else
    {
        const uint64_t nearSignificand = (nearBits & kFraction) | (kFraction + 1);
        const uint64_t farSignificand = (farBits & kFraction) | (kFraction + 1);
        const int step = 63 - __builtin_clzll ((nearSignificand - 1) ^ farSignificand);
        farBits &= ~((uint64_t (1) << step) - 1);
    }
    const auto multiple = bitCast<double> (farBits);
    return negative ? -multiple : multiple;
}

double clampNormalized (double normalized)
{
    // In this order, so that NaN (which fails both tests) ends at 1.
    normalized = normalized < 1.0 ? normalized : 1.0;
    normalized = normalized > 0.0 ? normalized : 0.0;
    return normalized;
}

bool landsOn (double normalized, float unitValue, const ConversionConstants& c)
{
    return normalizedToUnit (normalized, c) == unitValue;
}

// The candidate of type T nearest to ideal (within kSearchSteps of it) that
// converts back to unitValue; false when there is none.
template <class T>
bool findExact (float unitValue, const ConversionConstants& c, double ideal, double& found)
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
            if (normalized >= 0.0 && normalized <= 1.0 && landsOn (normalized, unitValue, c))
            {
                found = normalized;
                return true;
            }
        }
        below = towardZero (below);
        above = upward (above);
    }
    return false;
}

// Whether 2^k for a whole k from 0 to 127: scaling a float by it is exact.
bool isPowerOfTwoAtLeastOne (double value)
{
    return value >= 1.0 && value <= 0x1p127 && powerOfTwo (exponentOf (value)) == value;
}

} // namespace

ConversionConstants conversionConstants (uint64_t address, const ParameterRange& range)
{
    ConversionConstants c;
    c.range = range;
    c.minimum = double (range.minValue);
    c.width = double (range.maxValue) - double (range.minValue);
    c.hasWidth = range.minValue < range.maxValue;
    c.normalizedWidth = c.hasWidth ? c.width : 1.0;
    const bool pitchBend = UnitProfile::isPitchBendAddress (address);
    c.unitScale = pitchBend ? UnitProfile::kPitchBendScale : 1.0;
    c.unitScaleInverse = pitchBend ? UnitProfile::kPitchBendScaleInverse : 1.0;
    // From 0 and 2^k wide, a float-valued normalized value n stands for the
    // unit values around n * 2^k, itself a float: the search would find it,
    // as n is the shortest binary fraction of the values rounding to n.
    const bool plainIsShortest = !pitchBend && c.minimum == 0.0 && isPowerOfTwoAtLeastOne (c.width);
    c.searchesFloats = c.hasWidth && !plainIsShortest;
    return c;
}

float shortestUnitValue (float sent, const ConversionConstants& c, float fallback)
{
    auto unitAt = [&] (double position) { return position * c.unitScale * c.width + c.minimum; };
    const double low = std::max (unitAt ((double (sent) + double (floatBelow (sent))) / 2), c.minimum);
    const double high =
        std::min (unitAt ((double (sent) + double (floatAbove (sent))) / 2), double (c.range.maxValue));
    const double largest = std::max (std::fabs (low), std::fabs (high));
    // Zero, or too small for the exponents to stay those of normal doubles.
    if (!(low <= high) || !(largest >= 0x1p-900))
        return fallback;

    // Shortcuts to what the search below finds, for finite intervals. Its
    // first candidate is the one multiple of the coarsest step in the
    // interval, and most of the time it is the answer.
    // - In an interval of one sign, computed from the bits. It is a float
    //   whenever the interval holds one: a float there lies in the binade of
    //   the end farther from zero or the interval holds that binade's power
    //   of two; either way the binade's float step (2^-149 for subnormals)
    //   has a multiple in the interval, so the coarsest step is at least as
    //   coarse, and its multiple, of that binade or its power of two, is a
    //   float. When it is none, the interval holds no float, and the search,
    //   which returns floats of the interval only, gives the fallback.
    // - In an interval around zero, zero of low's sign (what the rounding up
    //   of low gives there).
    // A candidate that fails the check leaves the rest to the search.
    const double floatLimit = double (std::numeric_limits<float>::max ());
    if (low >= -floatLimit && high <= floatLimit)
    {
        if (low > 0.0 || high < 0.0)
        {
            const double candidate = coarsestMultiple (low, high);
            const float value = float (candidate);
            if (double (value) != candidate)
                return fallback;
            if (float (idealNormalized (value, c)) == sent)
                return value;
        }
        else
        {
            const float zero = std::signbit (low) ? -0.f : 0.f;
            if (float (idealNormalized (zero, c)) == sent)
                return zero;
        }
    }

    // The largest power of two with a multiple in the interval (found by
    // bisection over the exponents: halving a step keeps its multiples),
    // then smaller ones until a multiple passes the checks.
    auto hasMultiple = [&] (int exponent) { return multipleAtOrAbove (low, exponent) <= high; };
    // Above largest the only multiple can be zero; below finest the floats
    // near largest have no more bits.
    const int magnitude = largest <= std::numeric_limits<double>::max () ? exponentOf (largest)
                                                                         : std::ilogb (largest);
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
        if (double (value) == candidate && float (idealNormalized (value, c)) == sent)
            return value;
    }
    return fallback;
}

double unitToNormalized (float unitValue, const ConversionConstants& c)
{
    const double ideal = clampNormalized (idealNormalized (unitValue, c));
    if (!c.hasWidth || !(unitValue >= c.range.minValue && unitValue <= c.range.maxValue))
        return ideal;

    // Hosts commonly keep normalized values as 32-bit floats: a value that is
    // a float already survives them. A double serves where no float lands
    // exactly: where the range's floats are denser than the normalized
    // floats, and very close to zero in a range around zero.
    double exact = ideal;
    if (findExact<float> (unitValue, c, ideal, exact) || findExact<double> (unitValue, c, ideal, exact))
        return exact;
    return ideal;
}

} // namespace Pelmora
