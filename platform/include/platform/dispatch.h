// Grand Central Dispatch's queues: a concurrent global queue whose work runs
// on background threads, and the main queue whose work runs on the main
// thread whenever the main thread turns its run loop, in submission order.
//
// The global queue's threads come from one pool (every priority shares it)
// that starts another thread whenever work waits and all are busy, so work
// that blocks never holds up the rest. Its threads are detached and the pool
// is never torn down, so a process may exit while work is still running.
#pragma once

#include <cstdint>
#include <functional>

namespace Pelmora::platform {

class DispatchQueue;
using dispatch_queue_t = DispatchQueue*;
using dispatch_block_t = std::function<void ()>;

constexpr long DISPATCH_QUEUE_PRIORITY_DEFAULT = 0;

// A point in time for dispatch_after, in nanoseconds of a monotonic clock.
using dispatch_time_t = uint64_t;
constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
constexpr int64_t NSEC_PER_MSEC = 1000000;

// The global concurrent queue. Knowingly different: every identifier and
// flag gives the same queue, and its threads have no priorities.
dispatch_queue_t dispatch_get_global_queue (long identifier, unsigned long flags);
// The main queue: serial, its work runs on the main thread when the main
// thread turns its run loop (or, in the real framework, calls
// dispatch_main). Knowingly different: nothing drains it but the main
// thread's run loop.
dispatch_queue_t dispatch_get_main_queue ();

// Runs the work later on the queue, once, as the real call does. A null
// queue or work is ignored (the real call crashes).
void dispatch_async (dispatch_queue_t queue, dispatch_block_t work);
// Runs the work on the queue and returns after it has run. On the global
// queue it runs on the calling thread, as libdispatch does. On the main
// queue from another thread it waits until the main thread has run it. On
// the main queue from the main thread, which owns that queue, the real call
// deadlocks; this one stops the process at once, with a message on the
// standard error stream that names dispatch_sync, the way libdispatch traps
// when it sees the deadlock. Work that throws still releases the caller
// (real blocks cannot throw).
void dispatch_sync (dispatch_queue_t queue, const dispatch_block_t& work);

// `when` (DISPATCH_TIME_NOW: the present) plus deltaNanoseconds.
dispatch_time_t dispatch_time (dispatch_time_t when, int64_t deltaNanoseconds);
// Submits the work to the queue, as dispatch_async does, once `when` has
// come (at once for a time already past). A null queue or work is ignored.
// Knowingly different: one timer thread of the library's own waits for
// every time, so work is late by as long as that thread takes to wake.
void dispatch_after (dispatch_time_t when, dispatch_queue_t queue, dispatch_block_t work);

} // namespace Pelmora::platform
