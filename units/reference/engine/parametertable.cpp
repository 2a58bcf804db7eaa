/*
 * Forces values into a descriptor's range.
 */
#include "parametertable.h"

#include <cmath>

namespace Pelmora::reference {

float constrainParameterValue (const ParameterDescriptor& descriptor, float value)
{
    // NaN is caught first, since fmax would turn it into minValue.
    if (std::isnan (value))
        return descriptor.defaultValue;
    if (descriptor.kind == ParameterKind::indexed)
        value = std::round (value);
    return std::fmin (std::fmax (value, descriptor.minValue), descriptor.maxValue);
}

} // namespace Pelmora::reference
