// The observer the HostedUnit registers on the unit's parameter tree.
#pragma once

#include "hostedunitstate.h"

namespace Pelmora {

// Forwards each reported change to the record's listener under
// listenerMutex. Holds only the record's address: whoever registers it
// removes it again while still owning the record.
platform::AUParameterObserver makeParameterObserver (HostedUnit::State* record);

} // namespace Pelmora
