// The controller values' section of the component state, after the blob:
//
//   offset  size  field
//   0       4     tag: the ASCII bytes "PMCV"
//   4       1     layout version: 1
//   5       1     value count: 192
//   6       192   the values, 0 ... 127 each, channel by channel (1 to 16),
//                 in each channel the order of kControllerParameterTable:
//                 Portamento Time, Pan, Sustain, Portamento SW, Portamento
//                 Ctrl, Expression, RPN MSB, RPN LSB, NRPN MSB, NRPN LSB,
//                 Data Entry, Data Entry LSB
//   198     2     Fletcher-16 checksum of bytes 4 ... 197, little-endian
//                 (the running sums modulo 255, the second in the high byte)
//
// A reader of the older layout (length and blob, nothing after) stops before
// it. Reading takes the tag first and stops there when the bytes are no such
// section; any other difference from this layout (another version or count,
// a value above 127, a checksum that does not match, a section cut short)
// makes the whole section count as absent, never half of it.
#pragma once

#include "processor/controllervalues.h"

#include "base/source/fstreamer.h"

namespace Pelmora {

constexpr Steinberg::int32 kControllerSectionSize = 6 + kControllerParameterCount + 2;

bool writeControllerSection (Steinberg::IBStreamer& streamer, const ControllerValueBytes& values);

// True, with `values` set, only for a whole, intact section.
bool readControllerSection (Steinberg::IBStreamer& streamer, ControllerValueBytes& values);

} // namespace Pelmora
