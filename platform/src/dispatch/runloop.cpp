// Run loops: one per thread, made on first use. Posted work waits in one
// FIFO list per run loop; runUntilDate takes it out one item at a time and
// runs it with the lock released, so the work may post more work or turn the
// run loop again. Between items the thread sleeps on a condition variable
// until work arrives or the date is reached.
//
// The main thread's run loop lives for the whole process (it is never
// released): other threads post to it up to the very end, also while the
// process exits.
#include "platform/runloop.h"

#include "runloopaccess.h"

#include "platform/hostrunloop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace Pelmora::platform {

namespace {

constexpr double kNanosecondsPerSecond = 1e9;
// The farthest date: far enough to never arrive, small enough that the
// clock arithmetic on it cannot overflow.
constexpr uint64_t kDistantFutureNanoseconds = uint64_t (std::numeric_limits<int64_t>::max () / 2);
// A wait for a distant date sleeps in pieces of this length; each piece
// ends in a wake-up that finds nothing to do and sleeps again.
constexpr std::chrono::seconds kLongestSingleWait {60};

using Clock = std::chrono::steady_clock;

uint64_t nowNanoseconds ()
{
    return uint64_t (
        std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now ().time_since_epoch ()).count ());
}

Clock::time_point timePointOf (uint64_t nanoseconds)
{
    return Clock::time_point (std::chrono::duration_cast<Clock::duration> (
        std::chrono::nanoseconds (int64_t (std::min (nanoseconds, kDistantFutureNanoseconds)))));
}

} // namespace

//------------------------------------------------------------------------
StrongRef<NSDate> NSDate::dateWithTimeIntervalSinceNow (NSTimeInterval seconds)
{
    const uint64_t now = nowNanoseconds ();
    uint64_t date = now;
    if (std::isnan (seconds))
        date = now;
    else if (seconds >= double (kDistantFutureNanoseconds - now) / kNanosecondsPerSecond)
        date = kDistantFutureNanoseconds;
    else if (seconds >= 0)
        date = now + uint64_t (seconds * kNanosecondsPerSecond);
    else
        date = now - std::min (now, uint64_t (-seconds * kNanosecondsPerSecond));
    return StrongRef<NSDate>::adopt (new NSDate (date));
}

StrongRef<NSDate> NSDate::distantFuture ()
{
    return StrongRef<NSDate>::adopt (new NSDate (kDistantFutureNanoseconds));
}

//------------------------------------------------------------------------
namespace {

// The thread that serves as the main thread for a host's UI thread
// (serveAsMainThread), or 0 while the first thread is the main thread, and
// how many views it serves.
std::atomic<pid_t> servingThread {0};
int servedViews {0};
std::mutex servingMutex;

pid_t mainThreadId ()
{
    // The initial thread's id is the process id. Asked afresh each time,
    // so that it holds however and from whichever thread this library was
    // loaded, and in a forked child.
    const pid_t serving = servingThread.load (std::memory_order_acquire);
    return serving != 0 ? serving : ::getpid ();
}

} // namespace

bool NSThread::isMainThread ()
{
    return ::gettid () == mainThreadId ();
}

bool serveAsMainThread ()
{
    std::lock_guard<std::mutex> lock (servingMutex);
    const pid_t caller = ::gettid ();
    if (caller != mainThreadId ())
    {
        if (servedViews > 0)
            return false;
        servingThread.store (caller == ::getpid () ? 0 : caller, std::memory_order_release);
    }
    ++servedViews;
    return true;
}

void resignMainThread ()
{
    std::lock_guard<std::mutex> lock (servingMutex);
    if (servedViews > 0 && --servedViews == 0)
        servingThread.store (0, std::memory_order_release);
}

//------------------------------------------------------------------------
struct NSRunLoop::Impl
{
    struct Entry
    {
        std::function<void ()> work;
        bool mainQueue;
    };

    std::mutex mutex;
    std::condition_variable workArrived;
    std::deque<Entry> entries;
    // How many main-queue items are running on the thread that turns this
    // run loop (nested turns); touched by that thread only.
    int runningMainQueueItems {0};

    void post (std::function<void ()> work, bool mainQueue)
    {
        if (!work)
            return;
        {
            std::lock_guard<std::mutex> lock (mutex);
            entries.push_back ({std::move (work), mainQueue});
        }
        workArrived.notify_all ();
    }

    // The first item this turn may run; main-queue work is skipped while
    // another main-queue item is running further up the stack.
    bool takeRunnable (Entry& taken)
    {
        const bool mainQueueAllowed = runningMainQueueItems == 0;
        auto found = std::find_if (entries.begin (), entries.end (),
                                   [&] (const Entry& entry) { return mainQueueAllowed || !entry.mainQueue; });
        if (found == entries.end ())
            return false;
        taken = std::move (*found);
        entries.erase (found);
        return true;
    }

    // Whether something may still arrive that this turn would run. The main
    // thread's run loop always watches the main queue, except from inside a
    // main-queue item, which the next item cannot interrupt; a background
    // thread's run loop has no sources or timers here, so it has nothing to
    // wait for once its posted work has run.
    bool hasInputSources (bool isMainLoop) const { return isMainLoop && runningMainQueueItems == 0; }

    void run (Entry& entry)
    {
        if (entry.mainQueue)
            ++runningMainQueueItems;
        try
        {
            entry.work ();
        }
        catch (...)
        {
            // Work that throws ends there; the run loop and its thread go on.
        }
        if (entry.mainQueue)
            --runningMainQueueItems;
        entry.work = nullptr; // the work's captures are released before the next item
    }
};

NSRunLoop::NSRunLoop () : impl (new Impl) {}

NSRunLoop::~NSRunLoop ()
{
    delete impl;
}

NSRunLoop* NSRunLoop::mainRunLoop ()
{
    static NSRunLoop* const mainLoop = new NSRunLoop;
    return mainLoop;
}

NSRunLoop* NSRunLoop::currentRunLoop ()
{
    if (NSThread::isMainThread ())
        return mainRunLoop ();
    // Released when the thread ends; work still posted to it then is dropped.
    thread_local StrongRef<NSRunLoop> threadLoop;
    if (!threadLoop)
        threadLoop = StrongRef<NSRunLoop>::adopt (new NSRunLoop);
    return threadLoop.get ();
}

void NSRunLoop::runUntilDate (const NSDate* limitDate)
{
    const uint64_t deadline = limitDate ? limitDate->monotonicNanoseconds () : 0;

    // Only a thread's own run loop is turned by it; a thread that turns
    // another's only waits out the date, leaving that thread's work to it.
    if (this != currentRunLoop ())
    {
        std::this_thread::sleep_until (timePointOf (deadline));
        return;
    }

    const bool isMainLoop = this == mainRunLoop ();
    for (;;)
    {
        // Another thread has become the main thread (serveAsMainThread):
        // the main run loop is its to turn from now on.
        if (isMainLoop && !NSThread::isMainThread ())
            return;
        Impl::Entry entry;
        {
            std::unique_lock<std::mutex> lock (impl->mutex);
            if (!impl->takeRunnable (entry))
            {
                if (nowNanoseconds () >= deadline || !impl->hasInputSources (isMainLoop))
                    return;
                const auto wakeUp = std::min (timePointOf (deadline), Clock::now () + kLongestSingleWait);
                impl->workArrived.wait_until (lock, wakeUp);
                continue;
            }
        }
        impl->run (entry);
        if (nowNanoseconds () >= deadline)
            return;
    }
}

bool NSRunLoop::runModeBeforeDate (const NSDate* limitDate)
{
    const uint64_t deadline = limitDate ? limitDate->monotonicNanoseconds () : 0;
    if (this != currentRunLoop ())
    {
        std::this_thread::sleep_until (timePointOf (deadline));
        return true;
    }

    const bool isMainLoop = this == mainRunLoop ();
    Impl::Entry entry;
    {
        std::unique_lock<std::mutex> lock (impl->mutex);
        while (!impl->takeRunnable (entry))
        {
            if (!impl->hasInputSources (isMainLoop) || (isMainLoop && !NSThread::isMainThread ()))
                return false;
            if (nowNanoseconds () >= deadline)
                return true;
            const auto wakeUp = std::min (timePointOf (deadline), Clock::now () + kLongestSingleWait);
            impl->workArrived.wait_until (lock, wakeUp);
        }
    }
    impl->run (entry);
    return true;
}

void NSRunLoop::performBlock (std::function<void ()> work)
{
    impl->post (std::move (work), false);
}

void RunLoopAccess::postMainQueueWork (NSRunLoop& runLoop, std::function<void ()> work)
{
    runLoop.impl->post (std::move (work), true);
}

void RunLoopAccess::runWaitingWork (NSRunLoop& runLoop)
{
    if (&runLoop != NSRunLoop::currentRunLoop ())
        return;
    size_t waiting = 0;
    {
        std::lock_guard<std::mutex> lock (runLoop.impl->mutex);
        waiting = runLoop.impl->entries.size ();
    }
    // Bounded by what waited at the start, so that work which keeps posting
    // more cannot hold the caller's event loop.
    for (; waiting > 0; --waiting)
    {
        NSRunLoop::Impl::Entry entry;
        {
            std::lock_guard<std::mutex> lock (runLoop.impl->mutex);
            if (!runLoop.impl->takeRunnable (entry))
                return;
        }
        runLoop.impl->run (entry);
    }
}

//------------------------------------------------------------------------
uint64_t clock_gettime_nsec_np (clockid_t clock)
{
    timespec now {};
    if (::clock_gettime (clock, &now) != 0)
        return 0;
    return uint64_t (now.tv_sec) * 1000000000ull + uint64_t (now.tv_nsec);
}

} // namespace Pelmora::platform
