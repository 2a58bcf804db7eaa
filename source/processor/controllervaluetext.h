// A controller parameter's value as text, and back: what a host's generic
// editor shows and what a user may type. The text names the data byte the
// unit receives (0 ... 127):
//   number    the byte, "0" ... "127";
//   position  Pan: "L 64" ... "L 1", "C" (64), "R 1" ... "R 63";
//   onOff     "Off" below 64, "On" from 64 on, as MIDI defines switches.
// Parsing takes what formatting gives (letters in any case, the space after
// L or R optional) and, for every style, the byte as a number.
#pragma once

#include "processor/controllerparameters.h"

#include <cstdint>
#include <string>

namespace Pelmora {

std::string controllerValueText (ControllerValueStyle style, uint8_t value);
// False, with `value` unchanged, for text that names no data byte.
bool parseControllerValueText (ControllerValueStyle style, const std::string& text, uint8_t& value);

} // namespace Pelmora
