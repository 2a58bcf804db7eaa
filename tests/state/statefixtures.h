// The state tests' fixtures: the states the tests save and restore, fake
// units holding a chosen full state, and the bytes of state streams.
#pragma once

#include "support/hostedprocessor.h"
#include "support/statelayout.h"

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
std::vector<uint8_t> randomBytes (size_t count, uint32_t start);

// A fake whose instantiation fails: the instance carries on without a unit.
FakeUnits::FakeUnitConfig unitThatFailsToLoad ();

// A fake that holds `fullState`, for a HostedProcessor of the plain class
// (the latest registration wins, so instances made one after another each
// get their own configuration).
FakeUnits::FakeUnitConfig holding (const platform::PropertyList& fullState);

// The stream getState writes for an instance whose unit holds `fullState`
// and whose controllers are at rest.
std::vector<uint8_t> stateStreamOf (const platform::PropertyList& fullState);

// The whole stream getState writes into an empty stream.
std::vector<uint8_t> savedStream (Steinberg::Vst::IComponent& component);

} // namespace Pelmora::StateTests
