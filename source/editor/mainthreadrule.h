// The main-thread rule the editor follows: AppKit work runs on the main
// thread, and the caller continues only once it has run.
#pragma once

#include <cstdint>
#include <functional>

namespace Pelmora {

// How long a call waits for the main thread to run its work before giving
// up: generous, as the main thread may be busy building a view, but bounded,
// so that a main thread that never turns its run loop (a host whose UI
// thread is another one, and that gives the editor no run loop of its own
// there) cannot hang the host's call.
constexpr int32_t kMainThreadWaitMs = 10000;

// Runs the work directly when called on the main thread. From any other
// thread it is posted to the main queue and waited for, at most timeoutMs,
// with the calling thread's run loop turning, as dispatch_sync would wait
// without a limit. Returns whether the work ran; work that did not start
// within the limit never runs.
bool runOnMainThread (const std::function<void ()>& work, int32_t timeoutMs = kMainThreadWaitMs);

} // namespace Pelmora
