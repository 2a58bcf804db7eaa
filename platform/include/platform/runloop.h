// Threads, run loops, dates and the monotonic clock.
//
// Every thread has a run loop, made on first use. A run loop that is turned
// with runUntilDate really runs the work posted to it; the main thread's run
// loop also drains the main dispatch queue. The main queue is serial: a run
// loop turned from inside a main-queue item runs other posted work but does
// not start the next main-queue item.
#pragma once

#include "platform/object.h"

#include <cstdint>
#include <ctime>
#include <functional>

namespace platform {

using NSTimeInterval = double;

// A point in time on the monotonic clock.
class NSDate : public Object
{
public:
    static StrongRef<NSDate> dateWithTimeIntervalSinceNow (NSTimeInterval seconds);
    static StrongRef<NSDate> distantFuture ();
    uint64_t monotonicNanoseconds () const noexcept { return nanoseconds; }

private:
    explicit NSDate (uint64_t ns) : nanoseconds (ns) {}
    uint64_t nanoseconds;
};

class NSThread
{
public:
    // True on the process's initial thread (whose thread id is the process
    // id), whichever thread loaded this library.
    static bool isMainThread ();
};

class NSRunLoop : public Object
{
public:
    // The calling thread's run loop (never null here; callers still handle
    // null, as some threads have none elsewhere).
    static NSRunLoop* currentRunLoop ();
    static NSRunLoop* mainRunLoop ();

    // Runs posted work, in posting order, until the date has passed, and
    // sleeps while there is none. Returns when the date is reached (work
    // already waiting runs even for a date in the past); work posted
    // meanwhile runs on this thread. Only a thread's own run loop is run: a
    // thread that turns another's just waits until the date.
    void runUntilDate (const NSDate* limitDate);

    // Posts work to run the next time this run loop turns, on its thread.
    void performBlock (std::function<void ()> work);

    ~NSRunLoop () override;

private:
    friend struct RunLoopAccess;
    NSRunLoop ();
    struct Impl;
    Impl* impl;
};

// clock_gettime_nsec_np: nanoseconds of the given clock.
uint64_t clock_gettime_nsec_np (clockid_t clock);

} // namespace platform
