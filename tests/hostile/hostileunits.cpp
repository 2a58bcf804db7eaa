/*
 * Supplies the unit that stands behind the plug-in in a test: channelControlFake describes a fake
 * with controls on four channels, and registerUnit turns such a description into a registration.
 * The caller owns the registration, and gets null for the reference instrument.
 */
#include "hostileunits.h"

namespace Pelmora::HostileTests {

using FakeUnits::FakeParameter;
using FakeUnits::FakeUnitConfig;

namespace {

constexpr uint64_t kChannelControlAddressBase = 0x9000;
constexpr uint64_t kChannelStride = 0x100;
constexpr uint64_t kModulationSlot = 0;
constexpr uint64_t kPitchBendSlot = 7;
constexpr float kPitchBendRange = 16384.f;
constexpr int kChannelsWithControls[] = {0, 1, 3, 15};

} // namespace

const char* unitKindName (UnitKind kind)
{
    switch (kind)
    {
        case UnitKind::Fake: return "Fake";
        case UnitKind::Reference: return "Reference";
        case UnitKind::Missing: return "Missing";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

void PrintTo (UnitKind kind, std::ostream* out)
{
    *out << unitKindName (kind);
}

FakeUnitConfig channelControlFake ()
{
    FakeUnitConfig config;
    config.fullState = platform::PropertyList::dictionary ();
    config.fullState.set ("preset", platform::PropertyList::string ("Hostile"));
    config.fullState.set ("voices", platform::PropertyList::integer (16));
    for (int channel : kChannelsWithControls)
    {
        // Channel 3 starts at 0x9000 + 3 * 0x100 = 0x9300, which puts its pitch bend at 0x9307.
        const uint64_t base = kChannelControlAddressBase + uint64_t (channel) * kChannelStride;
        config.parameters.push_back (FakeParameter {base + kModulationSlot, "modulation", "Modulation", 0.f, 1.f,
                                                    0.f});
        // The default is the middle of the range, 8192, where a MIDI pitch wheel rests.
        config.parameters.push_back (FakeParameter {base + kPitchBendSlot, "pitchbend", "Pitch Bend", 0.f,
                                                    kPitchBendRange, kPitchBendRange / 2});
    }
    return config;
}

std::unique_ptr<FakeUnits::FakeUnitRegistration> registerUnit (UnitKind kind, FakeUnitConfig config)
{
    switch (kind)
    {
        case UnitKind::Fake: return std::make_unique<FakeUnits::FakeUnitRegistration> (std::move (config));
        case UnitKind::Missing:
            // The missing unit is registered too, but set to fail when it is instantiated; the
            // rest of the configuration stays as passed in.
            config.instantiation = FakeUnits::Instantiation::Error;
            return std::make_unique<FakeUnits::FakeUnitRegistration> (std::move (config));
        case UnitKind::Reference: break;
    }
    return nullptr;
}

} // namespace Pelmora::HostileTests
