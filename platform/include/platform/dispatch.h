// Grand Central Dispatch's queues: a concurrent global queue whose work runs
// on background threads, and the main queue whose work runs on the main
// thread whenever the main thread turns its run loop, in submission order.
//
// The global queue's threads come from one pool (every priority shares it)
// that starts another thread whenever work waits and all are busy, so work
// that blocks never holds up the rest. Its threads are detached and the pool
// is never torn down, so a process may exit while work is still running.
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
// deadlocking; on the global queue it runs on the calling thread.
void dispatch_sync (dispatch_queue_t queue, dispatch_block_t work);

} // namespace platform
