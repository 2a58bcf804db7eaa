// The plug-in's state stream as a host's tests read and build it, written
// from the layout the README documents, not from the plug-in's code: the
// 32-bit little-endian length N, the unit's blob of N bytes, and (for an
// instance with a unit) the section of the 192 controller values: "PMCV",
// version 1, count 192, the values channel by channel in the order
// Portamento Time, Pan, Sustain, Portamento SW, Portamento Ctrl,
// Expression, RPN MSB, RPN LSB, NRPN MSB, NRPN LSB, Data Entry, Data Entry
// LSB, and the Fletcher-16 checksum of version, count and values,
// little-endian.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Pelmora::Test {

constexpr size_t kControllerValueCount = 192;
constexpr size_t kControllerSectionSize = 200;
using ControllerBytes = std::array<uint8_t, kControllerValueCount>;

// The values of a fresh instance: Pan at 64, Expression and the parameter
// selections at 127, every other controller at 0.
ControllerBytes restingControllerBytes ();
// Where the controller parameter of this ID sits among the values.
size_t controllerByteIndex (Steinberg::Vst::ParamID id);

std::vector<uint8_t> controllerSection (const ControllerBytes& values);

// A state split into its parts; `valid` is false when the length field
// does not fit the bytes.
struct StateParts
{
    bool valid {false};
    std::vector<uint8_t> blob;
    std::vector<uint8_t> after; // the bytes after the blob
};
StateParts splitState (const std::vector<uint8_t>& state);

// The stream's length field and blob, then `after`.
std::vector<uint8_t> stateOf (const std::vector<uint8_t>& blob, const std::vector<uint8_t>& after = {});

} // namespace Pelmora::Test
