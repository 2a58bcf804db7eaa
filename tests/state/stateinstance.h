// The state tests' pieces: a plug-in instance of the built bundle holding a
// fake unit of a chosen full state, the states the tests save and restore,
// and the bytes of state streams.
#pragma once

#include "support/plugininstance.h"

#include "fakeunits/fakeunitregistration.h"
#include "platform/propertylist.h"
#include "platform/propertylistserialization.h"

#include "teststream.h"

#include <cstdint>
#include <vector>

namespace Pelmora::StateTests {

// A saved state with one value of every property-list kind.
platform::PropertyList savedState ();
// What a fresh unit holds before anything is restored.
platform::PropertyList defaultState ();

std::vector<uint8_t> serialized (const platform::PropertyList& plist, platform::NSPropertyListFormat format);
std::vector<uint8_t> binaryBlob (const platform::PropertyList& plist);
// The property list a blob holds (null when it holds none).
platform::PropertyList parsedBlob (const std::vector<uint8_t>& blob);

// A state stream: the length field, then the bytes.
std::vector<uint8_t> lengthThen (Steinberg::int32 length, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> randomBytes (size_t count, uint32_t seed);

// A fake whose instantiation fails: the instance carries on without a unit.
FakeUnits::FakeUnitConfig unitThatFailsToLoad ();

// One instance of the plain class, initialized, with a fake unit registered
// for it first (the latest registration wins, so instances made one after
// another each get their own configuration).
class StateInstance
{
public:
    explicit StateInstance (FakeUnits::FakeUnitConfig config);
    // A fake unit that holds `fullState`.
    explicit StateInstance (const platform::PropertyList& fullState);

    Steinberg::Vst::IComponent& component () const;
    Steinberg::tresult setComponentState (Steinberg::IBStream* stream) const;
    // The fake the instance loaded; null when it loaded none.
    FakeUnits::FakeUnit* unit () const { return registration.probe ().lastUnit (); }
    // The whole stream getState writes into an empty stream.
    std::vector<uint8_t> savedStream () const;

private:
    FakeUnits::FakeUnitRegistration registration; // outlives the instance
    PelmoraTest::PluginInstance instance;
};

} // namespace Pelmora::StateTests
