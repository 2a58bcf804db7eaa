// The unit's parameter tree, built from the engine's parameter table: one
// group per set of global sound parameters (Preset, Oscillator, Filter...),
// then "Channel Controls" with a group per MIDI channel holding that
// channel's controls at 0x9000 + channel * 0x100 + slot. Flattened, the tree
// lists the parameters in the table's order.
#pragma once

#include "platform/auparametertree.h"

namespace Pelmora::reference {

platform::StrongRef<platform::AUParameterTree> buildParameterTree ();

} // namespace Pelmora::reference
