// A unit parameter as HostedUnit lists it, with only what the parameter map
// reads: its address and range.
#pragma once

#include "hostedunit/hostedunit.h"

namespace Pelmora {

inline HostedParameterInfo unitParameter (uint64_t address, float minValue, float maxValue)
{
    HostedParameterInfo info;
    info.address = address;
    info.minValue = minValue;
    info.maxValue = maxValue;
    return info;
}

} // namespace Pelmora
