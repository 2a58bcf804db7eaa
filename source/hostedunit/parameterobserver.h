// The observer the HostedUnit registers on the unit's parameter tree.
#pragma once

#include "hostedunitrecord.h"

#include <memory>

namespace Pelmora {

// Forwards each reported change to the record's listener under
// listenerMutex. Holds the record weakly: a call that comes after the record
// is gone does nothing, and one that is running keeps the record alive until
// it returns. So the observer is safe whatever the platform promises about
// calls during or after its removal.
platform::AUParameterObserver makeParameterObserver (const std::weak_ptr<HostedUnit::Record>& record);

} // namespace Pelmora
