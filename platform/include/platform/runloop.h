// Threads, run loops, dates and the monotonic clock.
//
// Every thread has a run loop, made on first use. A run loop that is turned
// with runUntilDate really runs the work posted to it; the main thread's run
// loop also drains the main dispatch queue. The main queue is serial: a run
// loop turned from inside a main-queue item runs other posted work but does
// not start the next main-queue item. Like the real run loops, one that has
// no input source to wait on returns from runUntilDate at once instead of
// sleeping until the date (see runUntilDate).
#pragma once

#include "platform/object.h"

#include <cstdint>
#include <ctime>
#include <functional>

namespace Pelmora::platform {

using NSTimeInterval = double;

// NSDate: a point in time. Knowingly different: it lies on the monotonic
// clock rather than the wall clock, so a date is only good for waits (the
// only use made of it), and dates beyond the distant future are clamped.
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
    // +[NSThread isMainThread]. True on the process's initial thread (whose
    // thread id is the process id), whichever thread loaded this library, as
    // the real call answers for the thread that runs main().
    static bool isMainThread ();
};

class NSRunLoop : public Object
{
public:
    // +[NSRunLoop currentRunLoop] and +mainRunLoop: the calling thread's
    // run loop, made on first use, as the real call does (never null here;
    // callers still handle null, as documented for other platforms).
    static NSRunLoop* currentRunLoop ();
    static NSRunLoop* mainRunLoop ();

    // -[NSRunLoop runUntilDate:] in the default mode. Runs posted work, in
    // posting order, until the date has passed (work already waiting runs
    // even for a date in the past), and returns as soon as the run loop has
    // no input source left to wait on, as the real call does:
    // - the main thread's run loop watches the main queue, so it sleeps
    //   until the date, running main-queue and posted work as it arrives;
    //   turned from inside a main-queue item, it does not watch the main
    //   queue (the queue is serial) and returns once its posted work has run;
    // - any other thread's run loop has no sources or timers here, so it
    //   runs the work already posted and returns at once, without waiting
    //   for the date. A wait that turns it must sleep on its own.
    // Knowingly different: there are no modes, ports or timers; only a
    // thread's own run loop is run, and a thread that turns another's just
    // sleeps until the date (the real call is not thread-safe there).
    void runUntilDate (const NSDate* limitDate);

    // -[NSRunLoop runMode:beforeDate:] in the default mode: one turn, which
    // returns as soon as one piece of posted or main-queue work has run, or
    // at the date when none arrives; work already waiting runs even for a
    // date in the past. Answers false, at once and without running
    // anything, when the run loop has no input source and nothing posted
    // (a background thread's, or the main thread's inside a main-queue
    // item, once its posted work has run), as the real call answers NO when
    // the run loop cannot be started; true otherwise. A wait that must end
    // as soon as its result arrives turns this, and has the delivering side
    // post work (performBlock) to the waiting run loop, which ends the turn.
    // Knowingly different as runUntilDate is.
    bool runModeBeforeDate (const NSDate* limitDate);

    // CFRunLoopPerformBlock in the common modes, followed by CFRunLoopWakeUp:
    // posts work to run the next time this run loop turns, on its thread,
    // and wakes a turn that sleeps. Like the real call, it does not count as
    // an input source: a background thread's run loop runs it when it is
    // turned and returns after it.
    void performBlock (std::function<void ()> work);

    ~NSRunLoop () override;

private:
    friend struct RunLoopAccess;
    NSRunLoop ();
    struct Impl;
    Impl* impl;
};

// clock_gettime_nsec_np: nanoseconds of the given clock, 0 when the clock
// is unknown (the real call answers 0 and sets errno). CLOCK_MONOTONIC_RAW
// is Linux's own clock of that name: monotonic, not slewed, stopped during
// sleep like the macOS one.
uint64_t clock_gettime_nsec_np (clockid_t clock);

} // namespace Pelmora::platform
