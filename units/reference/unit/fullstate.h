// The unit's full state as a property-list dictionary, and its reading.
//
//   "version"       integer, kStateVersion
//   "type", "subtype", "manufacturer"
//                   integers, the component's four-character codes
//   "presetName"    string
//   "parameters"    dictionary: every parameter's identifier ("cutoff",
//                   "pitchBendCh4"...) and its value as a real
//
// Reading checks what it takes: a state without an integer version of at
// least 1, or for another component, is refused as a whole; within one,
// entries of unknown names or of the wrong kind are passed over, values
// that are not finite are passed over and values outside their parameter's
// range are brought into it. A version above this one is read for what it
// shares with it.
#pragma once

#include "engine/parametertable.h"

#include "platform/propertylist.h"

#include <array>
#include <optional>
#include <string>

namespace Pelmora::reference {

constexpr int64_t kStateVersion = 1;

using StateValues = std::array<float, kParameterCount>;

platform::PropertyList makeFullState (const StateValues& values, const std::string& presetName);

struct RestoredState
{
    // In kParameterTable order; empty where the state gives no usable value.
    std::array<std::optional<float>, kParameterCount> values;
    std::optional<std::string> presetName;
};

std::optional<RestoredState> readFullState (const platform::PropertyList& state);

} // namespace Pelmora::reference
