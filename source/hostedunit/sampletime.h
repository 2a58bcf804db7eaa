// Conversions from floating-point positions and sizes to the integers the
// unit and the editor take, by truncation toward zero. Values out of the
// target's range (NaN and infinities included) are clamped instead of being
// left to undefined behaviour; on the render path this costs two compares.
#pragma once

#include "platform/coreaudiotypes.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace Pelmora {

template <class Integer>
Integer truncateTowardZero (double value) noexcept
{
    constexpr double kLowest = static_cast<double> (std::numeric_limits<Integer>::lowest ());
    // 2^(bits-1), exactly representable; the maximum itself may not be.
    constexpr double kHighest = -kLowest;
    if (std::isnan (value))
        return 0;
    if (value <= kLowest)
        return std::numeric_limits<Integer>::lowest ();
    if (value >= kHighest)
        return std::numeric_limits<Integer>::max ();
    return static_cast<Integer> (value);
}

inline platform::AUEventSampleTime toEventSampleTime (double sampleTime) noexcept
{
    return truncateTowardZero<platform::AUEventSampleTime> (sampleTime);
}

} // namespace Pelmora
