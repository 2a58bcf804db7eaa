// Grand Central Dispatch's queues: a concurrent global queue whose work runs
// on background threads, and the main queue whose work runs on the main
// thread whenever the main thread turns its run loop.
#pragma once

#include <functional>

namespace platform {

class DispatchQueue;
using dispatch_queue_t = DispatchQueue*;
using dispatch_block_t = std::function<void ()>;

constexpr long DISPATCH_QUEUE_PRIORITY_DEFAULT = 0;

dispatch_queue_t dispatch_get_global_queue (long identifier, unsigned long flags);
dispatch_queue_t dispatch_get_main_queue ();

// Runs the work later on the queue.
void dispatch_async (dispatch_queue_t queue, dispatch_block_t work);
// Runs the work on the queue and returns after it has run. On the main
// queue from the main thread it runs the work at once instead of
// deadlocking.
void dispatch_sync (dispatch_queue_t queue, dispatch_block_t work);

} // namespace platform
