// The unit's parameter values and VST3's normalized values, both ways.
//
// A unit parameter travels as a plain normalized VST3 parameter; only these
// functions know its range. Hosts read normalized values, keep them (often as
// 32-bit floats) and send them back, so the way there is chosen to survive
// that: for every unit value of a range the normalized value converts back to
// exactly the same float, and it is itself a float wherever a float can do
// it. A float-valued normalized value that stands for several unit values
// converts to the one with the shortest binary fraction, so the round values
// of a preset survive a host that keeps floats, and a value a host set from a
// float reads back as a float. Only values far closer to zero than the
// range's resolution, in a range around zero, have no exact normalized
// value; they get the nearest one.
#pragma once

#include "common/unitprofile.h"

#include <cstdint>

namespace Pelmora {

struct ParameterRange
{
    float minValue {0.f};
    float maxValue {0.f};
};

// What the conversions need of one parameter, computed once (when the
// parameter map is built) instead of on every point. What the conversion of
// every point reads comes first, so that it shares a cache line with the
// parameter map's ID.
struct ConversionConstants
{
    double minimum {0.0};   // range.minValue
    double width {0.0};     // maxValue - minValue, whatever its sign
    double unitScale {1.0}; // the pitch-bend scale, or 1
    // A float-valued normalized value may stand for a shorter unit value
    // than its plain one: the range has a width, and it is not one from 0
    // whose width is a power of two (there the plain value is already the
    // shortest). Only then does the way to the unit search.
    bool searchesFloats {false};
    bool hasWidth {false}; // minValue < maxValue
    // For the search and the way back.
    ParameterRange range;
    double normalizedWidth {1.0}; // width where the range has one, else 1
    double unitScaleInverse {1.0};
};

ConversionConstants conversionConstants (uint64_t address, const ParameterRange& range);

// The unit's value as a normalized value in 0 ... 1, the one nearest to the
// linear position that normalizedToUnit turns back into unitValue exactly
// (a float where one does). A range whose minimum is not below its maximum
// counts as width 1; values outside the range clamp; a result that is not a
// number becomes 1. No allocation, a few dozen float operations at most.
double unitToNormalized (float unitValue, const ConversionConstants& constants);

// Of the unit values whose normalized value rounds to the float `sent`, the
// one with the shortest binary fraction, so that a value such as -4 or 30
// that a unit's preset holds comes back as it was; fallback when there is
// none.
float shortestUnitValue (float sent, const ConversionConstants& constants, float fallback);

// The unit value of a normalized value: in the unit's range, computed in
// 64-bit and rounded once to float, without clamping on either side (the
// plain value); for a float-valued normalized value in 0 ... 1, the
// shortest unit value it stands for. Zero is always +0.0 (the centre of a
// range around zero), never -0.0, which a unit would show as "-0.00" and
// keep in its state. Inline: the processing call converts every point, and
// most need no search.
inline float plainUnitValue (double normalized, const ConversionConstants& c)
{
    // In 64-bit: the product of a float-valued normalized value and a range
    // width is exact there, so only the sum and the final narrowing round.
    // Adding +0.0 turns a -0.0 into +0.0 and leaves every other value as it is.
    return float (normalized * c.unitScale * c.width + c.minimum) + 0.f;
}

// For a normalized value the caller has found in 0 ... 1 (the processing
// call checks every point once, for its report).
inline float normalizedToUnitWithin (double normalized, const ConversionConstants& c)
{
    const float plain = plainUnitValue (normalized, c);
    if (!c.searchesFloats || double (float (normalized)) != normalized)
        return plain;
    // A float-valued normalized value may be what a host that keeps floats
    // made of a finer one, and where the range's floats are denser than the
    // normalized ones a float stands for several unit values.
    return shortestUnitValue (float (normalized), c, plain) + 0.f;
}

inline float normalizedToUnit (double normalized, const ConversionConstants& c)
{
    return normalized >= 0.0 && normalized <= 1.0 ? normalizedToUnitWithin (normalized, c)
                                                  : plainUnitValue (normalized, c);
}

// The same for a parameter known by its address and range.
inline double unitToNormalized (uint64_t address, float unitValue, const ParameterRange& range)
{
    return unitToNormalized (unitValue, conversionConstants (address, range));
}

inline float normalizedToUnit (uint32_t id, double normalized, const ParameterRange& range)
{
    return normalizedToUnit (normalized, conversionConstants (id, range));
}

} // namespace Pelmora
