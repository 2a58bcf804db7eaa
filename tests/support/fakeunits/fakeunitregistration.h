// Registers a fake unit with the process's component registry for as long
// as the registration lives:
//
//     FakeUnits::FakeUnitConfig config;
//     config.version = 0x00010109;
//     FakeUnits::FakeUnitRegistration registration (config);
//     ... load kPelmoraComponent ...
//     FakeUnits::FakeUnit* unit = registration.probe ().lastUnit ();
//
// Every instantiation builds a new FakeUnit from the configuration, after
// sleeping the configured load delay on the loading thread. The probe
// outlives the registration as long as a unit or a late instantiation needs
// it.
#pragma once

#include "fakeunit.h"
#include "fakeunitconfig.h"
#include "fakeunitprobe.h"

#include <memory>

namespace Pelmora::FakeUnits {

class FakeUnitRegistration
{
public:
    explicit FakeUnitRegistration (FakeUnitConfig config = {});
    ~FakeUnitRegistration ();
    FakeUnitRegistration (const FakeUnitRegistration&) = delete;
    FakeUnitRegistration& operator= (const FakeUnitRegistration&) = delete;

    const FakeUnitConfig& config () const noexcept { return *configuration; }
    FakeUnitProbe& probe () const noexcept { return *unitProbe; }
    std::shared_ptr<FakeUnitProbe> sharedProbe () const noexcept { return unitProbe; }

private:
    std::shared_ptr<const FakeUnitConfig> configuration;
    std::shared_ptr<FakeUnitProbe> unitProbe;
    int token;
};

} // namespace Pelmora::FakeUnits
