// The tests' look inside a HostedUnit: its record of the loaded unit
// (hostedunitrecord.h), which the HostedUnit keeps to itself, and the
// shortcuts that only tests need.
#pragma once

#include "hostedunit/hostedunit.h"

#include <memory>
#include <vector>

namespace Pelmora {

struct HostedUnitTestAccess
{
    static std::shared_ptr<const HostedUnit::Record> record (const HostedUnit& hostedUnit)
    {
        return hostedUnit.sharedRecord;
    }

    // The unit's full state as a blob, whatever the outcome (empty unless
    // it is done).
    static std::vector<uint8_t> fullStateBlob (const HostedUnit& hostedUnit)
    {
        std::vector<uint8_t> blob;
        hostedUnit.getFullStateBlob (blob);
        return blob;
    }
};

} // namespace Pelmora
