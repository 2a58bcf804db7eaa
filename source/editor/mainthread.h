// The main-thread rule: AppKit work runs on the main thread, and the caller
// continues only once it has run.
#pragma once

#include <functional>

namespace Pelmora {

// Runs the work directly when called on the main thread; from any other
// thread it is submitted with dispatch_sync to the main queue, so the call
// returns after the main thread has run it.
void runOnMainThread (const std::function<void ()>& work);

} // namespace Pelmora
