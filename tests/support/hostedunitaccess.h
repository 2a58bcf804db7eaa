// The tests' look inside a HostedUnit: its record of the loaded unit
// (hostedunitrecord.h), which the HostedUnit keeps to itself.
#pragma once

#include "hostedunit/hostedunit.h"

#include <memory>

namespace Pelmora {

struct HostedUnitTestAccess
{
    static std::shared_ptr<const HostedUnit::Record> record (const HostedUnit& hostedUnit)
    {
        return hostedUnit.sharedRecord;
    }
};

} // namespace Pelmora
