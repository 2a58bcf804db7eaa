// A HostedUnit loaded from a fake unit registered for the test, with access
// to the fake and to the HostedUnit's record.
#pragma once

#include "hostedunit.h"
#include "hostedunitaccess.h"
#include "hostedunitrecord.h"

#include "fakeunitregistration.h"

namespace Pelmora::HostedUnitTests {

// Long enough for any loaded test machine; a load that works takes
// milliseconds.
constexpr int32_t kTestLoadTimeoutMs = 10000;

inline LoadResult loadFake (HostedUnit& hostedUnit, const FakeUnits::FakeUnitConfig& config,
                            int32_t timeoutMs = kTestLoadTimeoutMs)
{
    const platform::AudioComponentDescription& d = config.description;
    return hostedUnit.loadUnit (d.componentType, d.componentSubType, d.componentManufacturer, timeoutMs);
}

class LoadedUnit
{
public:
    explicit LoadedUnit (FakeUnits::FakeUnitConfig config = {}) : registration (std::move (config))
    {
        load = loadFake (hostedUnit, registration.config ());
    }

    const HostedUnit::Record& record () const { return *HostedUnitTestAccess::record (hostedUnit); }
    // The fake the HostedUnit holds; null when none is loaded.
    FakeUnits::FakeUnit* fake () const { return dynamic_cast<FakeUnits::FakeUnit*> (record ().audioUnit.get ()); }

    FakeUnits::FakeUnitRegistration registration;
    HostedUnit hostedUnit;
    LoadResult load;
};

} // namespace Pelmora::HostedUnitTests
