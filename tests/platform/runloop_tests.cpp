// Run loops, dates, the main-thread test and the monotonic clock.
#include "turning.h"

#include "platform/dispatch.h"
#include "platform/hostrunloop.h"
#include "platform/runloop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace Pelmora::platform::tests {
namespace {

// Checks when posted work runs and when a turn of the run loop returns, on the main thread, on
// background threads and on a thread serving as the main one, then how dates and the raw clock
// count. The run loop tests post a block or a main-queue item, turn a loop through the helpers or
// directly, and measure with secondsNow. They share the main thread's run loop and main queue, so
// work left behind by one test runs during a later one. Blocks capture locals by reference and
// therefore have to run before those locals go out of scope.
constexpr double kTimingTolerance = 0.020;

TEST (RunLoop, PostedWorkRunsDuringRunUntilDateAndNotBefore)
{
    NSRunLoop* runLoop = NSRunLoop::currentRunLoop ();
    ASSERT_NE (runLoop, nullptr);
    bool ran = false;
    runLoop->performBlock ([&] { ran = true; });

    // Sleeping does not turn the loop; the 30 ms give any other thread that wrongly ran the block
    // time to show itself.
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_FALSE (ran) << "posted work ran although nobody turned the run loop";

    turnRunLoopFor (0.01);
    EXPECT_TRUE (ran);
}

// Timings are taken as the best of a few tries, so that a busy machine
// that once wakes the thread late does not fail the test; a run loop that
// returns early, or polls in coarse slices, fails every try.
constexpr int kTimingTries = 3;

TEST (RunLoop, IdleRunUntilDateReturnsAtTheDate)
{
    // The lengths differ so that a coarse polling step cannot hide: a loop sleeping in 50 ms
    // slices would hit 0.25 exactly but return from 0.12 at 0.15, 0.03 late and over the
    // tolerance.
    for (double interval : {0.0, 0.03, 0.12, 0.25})
    {
        SCOPED_TRACE (interval);
        // Starts above any real overshoot, so the loop is entered and the first measurement
        // replaces it; a try within the tolerance ends the loop early.
        double bestOvershoot = 1e9;
        for (int attempt = 0; attempt < kTimingTries && bestOvershoot > kTimingTolerance; ++attempt)
        {
            const double start = secondsNow ();
            turnRunLoopFor (interval);
            const double elapsed = secondsNow () - start;
            // Checked on every try, unlike lateness, since a busy machine can delay a return but
            // not bring it forward. The start is read before the date is made, so the 1 ms is only
            // slack for clock differences.
            EXPECT_GE (elapsed, interval - 0.001) << "returned before the date";
            bestOvershoot = std::min (bestOvershoot, elapsed - interval);
        }
        EXPECT_LE (bestOvershoot, kTimingTolerance);
    }
}

TEST (RunLoop, RunUntilDateKeepsRunningToTheDateAfterWork)
{
    // The empty block gives the turn something to finish; a loop that returned after its first
    // piece of work, as runModeBeforeDate does, would come back far short of 0.1 s.
    NSRunLoop::currentRunLoop ()->performBlock ([] {});
    const double start = secondsNow ();
    turnRunLoopFor (0.1);
    EXPECT_GE (secondsNow () - start, 0.1 - 0.001);
}

TEST (RunLoop, WorkArrivingDuringTheWaitRunsWhenItArrives)
{
    constexpr double kPostAfter = 0.05;
    // Fetched on the test's thread, because currentRunLoop called inside the poster would give the
    // poster's own loop.
    NSRunLoop* runLoop = NSRunLoop::currentRunLoop ();
    double bestDelay = 1e9;
    for (int attempt = 0; attempt < kTimingTries && bestDelay > kTimingTolerance; ++attempt)
    {
        const double start = secondsNow ();
        std::atomic<double> ranAt {0};
        std::thread poster ([&] {
            std::this_thread::sleep_for (std::chrono::duration<double> (kPostAfter));
            runLoop->performBlock ([&] { ranAt = secondsNow () - start; });
        });
        // The turn has to outlast the post at 0.05 s by a wide margin, so that the block runs
        // while start and ranAt, which it refers to, still exist.
        turnRunLoopFor (0.3);
        poster.join ();
        // If the block has not run, ranAt is still 0 and fails here, so a lost wake-up cannot pass
        // as a short delay.
        EXPECT_GE (ranAt.load (), kPostAfter);
        bestDelay = std::min (bestDelay, ranAt.load () - kPostAfter);
    }
    EXPECT_LE (bestDelay, kTimingTolerance) << "the wait did not wake up for the work";
}

TEST (RunLoop, RunsWorkInPostingOrderIncludingWorkPostedByWork)
{
    NSRunLoop* runLoop = NSRunLoop::currentRunLoop ();
    std::vector<int> order;
    for (int i = 1; i <= 3; ++i)
        runLoop->performBlock ([&, i] {
            order.push_back (i);
            // Block 1 posts this while 2 and 3 are already waiting, so 4 joins the end of the
            // queue and still runs within the same turn. A loop that ran nested posts immediately
            // would give 1, 4, 2, 3.
            if (i == 1)
                runLoop->performBlock ([&] { order.push_back (4); });
        });
    turnRunLoopFor (0.01);
    EXPECT_EQ (order, (std::vector<int> {1, 2, 3, 4}));
}

TEST (RunLoop, PastDateRunsWaitingWorkAndReturnsAtOnce)
{
    bool ran = false;
    NSRunLoop::currentRunLoop ()->performBlock ([&] { ran = true; });
    const double start = secondsNow ();
    // The date lies a second in the past, so there is no time left to wait, yet the turn still
    // owes one pass over the waiting work.
    turnRunLoopFor (-1.0);
    EXPECT_TRUE (ran);
    EXPECT_LE (secondsNow () - start, kTimingTolerance);
}

TEST (RunLoop, ThrowingWorkDoesNotStopTheRunLoop)
{
    bool after = false;
    // Throws an int, so a handler that catches only std::exception would not be enough to keep the
    // second block running.
    NSRunLoop::currentRunLoop ()->performBlock ([] { throw 42; });
    NSRunLoop::currentRunLoop ()->performBlock ([&] { after = true; });
    turnRunLoopFor (0.01);
    EXPECT_TRUE (after);
}

TEST (RunLoop, EachThreadHasItsOwnRunLoopThatRunsItsWorkOnThatThread)
{
    NSRunLoop* mainLoop = NSRunLoop::currentRunLoop ();
    EXPECT_EQ (mainLoop, NSRunLoop::mainRunLoop ());

    std::atomic<NSRunLoop*> threadLoop {nullptr};
    std::atomic<bool> posted {false};
    std::atomic<bool> ranOnThatThread {false};
    std::thread worker ([&] {
        NSRunLoop* own = NSRunLoop::currentRunLoop ();
        EXPECT_EQ (own, NSRunLoop::currentRunLoop ()) << "a thread's run loop changed between calls";
        threadLoop = own;
        const auto self = std::this_thread::get_id ();
        // Holds the worker until the test thread has compared the two loops, so that the worker's
        // loop still belongs to a live thread during the comparison.
        while (!posted)
            std::this_thread::yield ();
        // The thread id is copied into the block, which compares it with the id of whichever
        // thread runs it.
        own->performBlock ([&, self] { ranOnThatThread = std::this_thread::get_id () == self; });
        turnRunLoopUntil ([&] { return ranOnThatThread.load (); }, 2.0);
    });
    while (!threadLoop)
        std::this_thread::yield ();
    EXPECT_NE (threadLoop.load (), mainLoop);
    EXPECT_NE (threadLoop.load (), nullptr);
    posted = true;
    worker.join ();
    EXPECT_TRUE (ranOnThatThread);
}

// A run loop with no input source to wait on returns at once, as the real
// one does: a background thread's always (it has no sources or timers
// here), after running the work already posted to it; the main thread's
// from inside a main-queue item, where it does not watch the main queue.
// Only the main thread's run loop outside main-queue work waits for the
// date (IdleRunUntilDateReturnsAtTheDate).
TEST (RunLoop, RunLoopWithoutInputSourcesReturnsAtOnce)
{
    constexpr double kLongDate = 0.5;
    std::atomic<double> idleTurn {-1}, turnWithWork {-1};
    std::atomic<bool> postedWorkRan {false};
    std::thread background ([&] {
        double start = secondsNow ();
        turnRunLoopFor (kLongDate);
        idleTurn = secondsNow () - start;

        NSRunLoop::currentRunLoop ()->performBlock ([&] { postedWorkRan = true; });
        start = secondsNow ();
        turnRunLoopFor (kLongDate);
        turnWithWork = secondsNow () - start;
    });
    background.join ();
    EXPECT_LT (idleTurn.load (), kLongDate / 5) << "an idle background run loop slept until the date";
    EXPECT_TRUE (postedWorkRan);
    EXPECT_LT (turnWithWork.load (), kLongDate / 5) << "a background run loop waited after its work";

    // A plain double is enough here: the item and the condition that polls it both run on the main
    // thread. The negative value means that the nested turn has not finished.
    double nestedTurn = -1;
    dispatch_async (dispatch_get_main_queue (), [&] {
        const double start = secondsNow ();
        turnRunLoopFor (kLongDate);
        nestedTurn = secondsNow () - start;
    });
    ASSERT_TRUE (turnRunLoopUntil ([&] { return nestedTurn >= 0; }, 2.0));
    EXPECT_LT (nestedTurn, kLongDate / 5) << "a turn inside a main-queue item waited for the date";
}

// runModeBeforeDate, the turn the platform's waits use: it returns as soon
// as one piece of work has run (on the main thread, main-queue work arriving
// while it sleeps), at the date when none comes, and at once with false
// where the run loop has nothing to wait on.
TEST (RunLoop, RunModeBeforeDateReturnsOnceOnePieceOfWorkHasRun)
{
    constexpr double kLongDate = 2.0;
    constexpr double kWorkArrivesAfter = 0.05;
    // What earlier tests left waiting runs first.
    bool drained = false;
    // The main queue runs in order, so once this marker has run, nothing older remains that could
    // end the measured turn early.
    dispatch_async (dispatch_get_main_queue (), [&] { drained = true; });
    ASSERT_TRUE (turnRunLoopUntil ([&] { return drained; }, 2.0));
    std::atomic<int> ran {0};
    std::thread poster ([&] {
        std::this_thread::sleep_for (std::chrono::duration<double> (kWorkArrivesAfter));
        dispatch_async (dispatch_get_main_queue (), [&] { ++ran; });
        // The second item shows whether the turn stops after one: a turn that emptied the queue
        // could leave ran at 2.
        dispatch_async (dispatch_get_main_queue (), [&] { ++ran; });
    });
    double start = secondsNow ();
    EXPECT_TRUE (
        NSRunLoop::currentRunLoop ()->runModeBeforeDate (NSDate::dateWithTimeIntervalSinceNow (kLongDate).get ()));
    const double woken = secondsNow () - start;
    poster.join ();
    EXPECT_EQ (ran, 1) << "the turn ran more than one piece of work, or none";
    // The poster may start its sleep before start is read, so the measured time can fall slightly
    // below 0.05 s; with the tolerance, 0.03 s is the floor.
    EXPECT_GE (woken, kWorkArrivesAfter - kTimingTolerance);
    EXPECT_LT (woken, kWorkArrivesAfter + 0.25) << "the turn did not end when the work had run";
    // The item the single turn left queued must still be there and run in a later turn.
    EXPECT_TRUE (turnRunLoopUntil ([&] { return ran == 2; }, 2.0));

    start = secondsNow ();
    // True with no work posted: on the main thread the result says that the loop had something to
    // wait on, not that work ran.
    EXPECT_TRUE (NSRunLoop::currentRunLoop ()->runModeBeforeDate (NSDate::dateWithTimeIntervalSinceNow (0.05).get ()));
    EXPECT_GE (secondsNow () - start, 0.05 - kTimingTolerance) << "an idle main run loop returned before the date";

    // The bool results are stored as integers, so that -1 (not yet set) differs from 0 (false) and
    // 1 (true).
    std::atomic<int> background {-1}, backgroundWithWork {-1};
    std::atomic<double> backgroundTurn {-1};
    std::thread other ([&] {
        const double begin = secondsNow ();
        background =
            NSRunLoop::currentRunLoop ()->runModeBeforeDate (NSDate::dateWithTimeIntervalSinceNow (kLongDate).get ());
        backgroundTurn = secondsNow () - begin;
        NSRunLoop::currentRunLoop ()->performBlock ([] {});
        backgroundWithWork =
            NSRunLoop::currentRunLoop ()->runModeBeforeDate (NSDate::dateWithTimeIntervalSinceNow (kLongDate).get ());
    });
    other.join ();
    EXPECT_EQ (background, 0);
    EXPECT_LT (backgroundTurn.load (), kLongDate / 5) << "a background run loop waited for the date";
    EXPECT_EQ (backgroundWithWork, 1);
}

TEST (RunLoop, TurningAnotherThreadsRunLoopLeavesItsWorkToThatThread)
{
    bool ran = false;
    NSRunLoop::mainRunLoop ()->performBlock ([&] { ran = true; });
    std::thread other ([&] {
        const double start = secondsNow ();
        // Names the main loop explicitly, as turnRunLoopFor would turn this thread's own loop. The
        // call waits for its date but leaves the block alone.
        NSRunLoop::mainRunLoop ()->runUntilDate (NSDate::dateWithTimeIntervalSinceNow (0.03).get ());
        EXPECT_GE (secondsNow () - start, 0.03 - 0.001) << "returned before the date";
    });
    other.join ();
    EXPECT_FALSE (ran) << "main-thread work ran on another thread";
    turnRunLoopFor (0.01);
    EXPECT_TRUE (ran);
}

TEST (RunLoop, NestedTurnsRunPostedWorkButNotTheNextMainQueueItem)
{
    std::vector<const char*> order;
    dispatch_async (dispatch_get_main_queue (), [&] {
        order.push_back ("first item begins");
        NSRunLoop::currentRunLoop ()->performBlock ([&] { order.push_back ("posted work"); });
        // The nested turn must run the posted block but leave the second item queued, although
        // that item is already waiting by then.
        turnRunLoopFor (0.02);
        order.push_back ("first item ends");
    });
    dispatch_async (dispatch_get_main_queue (), [&] { order.push_back ("second item"); });
    turnRunLoopUntil ([&] { return order.size () == 4; }, 2.0);
    EXPECT_EQ (order,
               (std::vector<const char*> {"first item begins", "posted work", "first item ends", "second item"}));
}

//------------------------------------------------------------------------
TEST (NSThread, IsMainThreadOnlyOnTheInitialThread)
{
    EXPECT_TRUE (NSThread::isMainThread ());

    std::atomic<int> onStdThread {-1};
    std::thread ([&] { onStdThread = NSThread::isMainThread (); }).join ();
    EXPECT_EQ (onStdThread, 0);

    std::atomic<int> onGlobalQueue {-1};
    dispatch_async (dispatch_get_global_queue (DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                    [&] { onGlobalQueue = NSThread::isMainThread (); });
    // Turning while waiting keeps the main thread's work moving; the -1 start value tells a
    // missing answer from false.
    ASSERT_TRUE (turnRunLoopUntil ([&] { return onGlobalQueue != -1; }, 2.0));
    EXPECT_EQ (onGlobalQueue, 0);
}

//------------------------------------------------------------------------
// A host's UI thread that is not the first thread serves as the main thread
// while it shows a view: the main queue's work runs there, no other thread
// takes over meanwhile, and after the last resign the first thread is the
// main thread again.
TEST (NSThread, AHostsUiThreadServesAsTheMainThreadWhileItShowsAView)
{
    std::atomic<bool> ranOnUiThread {false};
    std::atomic<int> otherServed {-1};
    std::thread ui ([&] {
        ASSERT_TRUE (serveAsMainThread ());
        ASSERT_TRUE (serveAsMainThread ()); // a second view on the same thread
        EXPECT_TRUE (NSThread::isMainThread ());
        // Another thread asks while this one is serving and must be refused, which leaves
        // otherServed at 0.
        std::thread ([&] { otherServed = serveAsMainThread (); }).join ();
        dispatch_async (dispatch_get_main_queue (), [&] { ranOnUiThread = NSThread::isMainThread (); });
        // Runs the queued item on this thread before it resigns. The first thread is blocked in
        // join meanwhile and cannot run it instead.
        handleMainThreadEvents ();
        resignMainThread ();
        // Each successful serve needs its own resign: after two serves, the first resign leaves
        // this thread as the main one and the second gives the role up.
        EXPECT_TRUE (NSThread::isMainThread ());
        resignMainThread ();
        EXPECT_FALSE (NSThread::isMainThread ());
    });
    ui.join ();
    EXPECT_TRUE (ranOnUiThread);
    EXPECT_EQ (otherServed, 0);
    EXPECT_TRUE (NSThread::isMainThread ());
    // The first thread serving itself changes nothing.
    EXPECT_TRUE (serveAsMainThread ());
    resignMainThread ();
    EXPECT_TRUE (NSThread::isMainThread ());
}

TEST (NSDate, DatesLieAtTheirIntervalFromNow)
{
    // The two zero-interval dates bracket the moment the one-second date is made, so its value is
    // bounded on both sides without assuming how long the calls take.
    const auto before = NSDate::dateWithTimeIntervalSinceNow (0)->monotonicNanoseconds ();
    const auto inOneSecond = NSDate::dateWithTimeIntervalSinceNow (1.0)->monotonicNanoseconds ();
    const auto after = NSDate::dateWithTimeIntervalSinceNow (0)->monotonicNanoseconds ();
    EXPECT_GE (inOneSecond, before + 1000000000ull);
    EXPECT_LE (inOneSecond, after + 1000000000ull);
    EXPECT_LT (NSDate::dateWithTimeIntervalSinceNow (-1.0)->monotonicNanoseconds (), before);
    EXPECT_GT (NSDate::distantFuture ()->monotonicNanoseconds (),
               NSDate::dateWithTimeIntervalSinceNow (1e9)->monotonicNanoseconds ());
    // 1e300 seconds is far more nanoseconds than 64 bits can count, so the interval must be
    // limited before it becomes an integer.
    EXPECT_EQ (NSDate::dateWithTimeIntervalSinceNow (1e300)->monotonicNanoseconds (),
               NSDate::distantFuture ()->monotonicNanoseconds ())
        << "an interval beyond the distant future is clamped to it";
}

TEST (Clock, MonotonicRawNanosecondsAdvanceWithTime)
{
    const uint64_t start = clock_gettime_nsec_np (CLOCK_MONOTONIC_RAW);
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    const uint64_t end = clock_gettime_nsec_np (CLOCK_MONOTONIC_RAW);
    EXPECT_GT (start, 0u);
    EXPECT_GE (end - start, 20000000u);
    // The upper bound leaves tenfold room for a late wake-up while still catching a reading in a
    // much finer unit; the lower one catches coarser units, as 20 ms in microseconds would be only
    // 20000.
    EXPECT_LT (end - start, 200000000u);
    EXPECT_EQ (clock_gettime_nsec_np (clockid_t (-12345)), 0u) << "an unknown clock reads as zero";
}

} // namespace
} // namespace Pelmora::platform::tests
