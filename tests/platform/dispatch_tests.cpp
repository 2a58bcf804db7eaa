// The global queue and the main queue.
#include "turning.h"

#include "platform/dispatch.h"
#include "platform/runloop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace Pelmora::platform::tests {
namespace {

// Checks when, where and in what order work submitted to the main queue and to the global queue
// runs. Main-queue tests post from a second thread, or from the main thread in the death test, and
// the item then waits until the main thread turns its run loop through turnRunLoopUntil, which
// gives up after two seconds. Global-queue tests wait on an atomic flag or on a Rendezvous that
// tasks and test hold together. The tests that stop or exit the process do so in a child process.
dispatch_queue_t globalQueue ()
{
    return dispatch_get_global_queue (DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
}

TEST (MainQueue, WorkFromABackgroundThreadRunsOnlyWhileTheMainThreadTurnsItsRunLoop)
{
    std::atomic<bool> ran {false};
    std::atomic<bool> ranOnMainThread {false};
    // The poster is joined at once, so the item is already queued when the checks begin; a false
    // flag then means "not run yet" and not "not posted yet".
    std::thread ([&] {
        dispatch_async (dispatch_get_main_queue (), [&] {
            ranOnMainThread = NSThread::isMainThread ();
            ran = true;
        });
    }).join ();

    // Sleeping does not turn the run loop, so an implementation that ran the item on some other
    // thread would have 50 ms to show itself.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (ran) << "main-queue work ran without the main thread turning its run loop";

    EXPECT_TRUE (turnRunLoopUntil ([&] { return ran.load (); }, 2.0));
    EXPECT_TRUE (ranOnMainThread);
}

TEST (MainQueue, RunsWorkInSubmissionOrder)
{
    // Needs no lock: the items push on the main thread, and the predicate below reads the vector
    // on that same thread between them.
    std::vector<int> order;
    std::thread ([&] {
        for (int i = 0; i < 20; ++i)
            dispatch_async (dispatch_get_main_queue (), [&order, i] { order.push_back (i); });
    }).join ();
    // The result is not checked here because a timeout leaves fewer than 20 entries, and the
    // comparison below then fails and prints them.
    turnRunLoopUntil ([&] { return order.size () == 20; }, 2.0);
    std::vector<int> expected (20);
    std::iota (expected.begin (), expected.end (), 0);
    EXPECT_EQ (order, expected);
}

TEST (MainQueue, SyncFromAnotherThreadReturnsAfterTheMainThreadRanTheWork)
{
    std::atomic<bool> returned {false};
    bool ranOnMainThread = false;
    int value = 0;
    // Starts at -1 to keep outcomes apart: 7 means the caller saw the work's write, 0 that it went
    // on without it, -1 that dispatch_sync never returned.
    int seenAfterReturn = -1;
    std::thread caller ([&] {
        dispatch_sync (dispatch_get_main_queue (), [&] {
            ranOnMainThread = NSThread::isMainThread ();
            value = 7;
        });
        seenAfterReturn = value;
        returned = true;
    });

    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (returned) << "dispatch_sync returned before the main thread ran the work";

    // The loop must turn before the join. Joining first would block the main thread, which is the
    // one the caller is waiting for.
    EXPECT_TRUE (turnRunLoopUntil ([&] { return returned.load (); }, 2.0));
    caller.join ();
    EXPECT_TRUE (ranOnMainThread);
    EXPECT_EQ (seenAfterReturn, 7);
}

// The main thread owns the main queue; waiting on it from there deadlocks
// on the real platform, so the stand-in stops the process and says why,
// also from inside a main-queue item. The work never runs.
TEST (MainQueueDeathTest, SyncFromTheMainThreadStopsTheProcessNamingTheCall)
{
    // This style starts the test binary afresh for the child instead of going on from a bare fork,
    // which matters once other threads exist in the parent.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const char* kNamesTheCall = "dispatch_sync called on the main queue from the main thread";
    EXPECT_DEATH (dispatch_sync (dispatch_get_main_queue (), [] { std::fputs ("work ran\n", stderr); }),
                  kNamesTheCall);
    EXPECT_DEATH (
        {
            bool finished = false;
            dispatch_async (dispatch_get_main_queue (), [&] {
                // Runs while the main thread is already inside a main-queue item. If the call came
                // back or was ignored, the child would leave the block alive, at the latest after
                // two seconds, and the test would fail instead of hanging.
                dispatch_sync (dispatch_get_main_queue (), [] {});
                finished = true;
            });
            turnRunLoopUntil ([&] { return finished; }, 2.0);
        },
        kNamesTheCall);
}

TEST (MainQueue, SyncWorkThatThrowsStillReleasesTheCaller)
{
    std::atomic<bool> returned {false};
    std::thread caller ([&] {
        // The exception is raised on the main thread, inside turnRunLoopUntil. It must neither
        // leave that call nor reappear in the caller, where escaping the thread function would
        // terminate the process.
        dispatch_sync (dispatch_get_main_queue (), [] { throw 1; });
        returned = true;
    });
    EXPECT_TRUE (turnRunLoopUntil ([&] { return returned.load (); }, 2.0));
    caller.join ();
}

//------------------------------------------------------------------------
TEST (GlobalQueue, RunsWorkOnAnotherThread)
{
    std::atomic<bool> done {false};
    // Not atomic: the release store to done and the acquire load in the predicate make this write
    // visible to the test. The ASSERT keeps it from being read before then.
    std::thread::id ranOn;
    dispatch_async (globalQueue (), [&] {
        ranOn = std::this_thread::get_id ();
        done.store (true, std::memory_order_release);
    });
    ASSERT_TRUE (turnRunLoopUntil ([&] { return done.load (std::memory_order_acquire); }, 2.0));
    EXPECT_NE (ranOn, std::this_thread::get_id ());
}

// What tasks that wait for each other share; held by every task, so that
// tasks left over from a failed test touch nothing of the test's.
struct Rendezvous
{
    // Guards the three counters; a change that a waiter may be testing for is followed by a notify
    // on the condition variable.
    std::mutex mutex;
    std::condition_variable changed;
    int started {0};
    // Counts tasks whose wait succeeded, while ended also counts those that timed out. Waiting for
    // ended lets a failing run come to its end and report.
    int finished {0};
    int ended {0};
};

TEST (GlobalQueue, TasksThatWaitForEachOtherAllComplete)
{
    // Each task waits until all have started: only a pool that starts a
    // thread for every waiting task lets them finish. More tasks than cores.
    constexpr int kTasks = 40;
    auto shared = std::make_shared<Rendezvous> ();
    for (int i = 0; i < kTasks; ++i)
        dispatch_async (globalQueue (), [shared] {
            std::unique_lock<std::mutex> lock (shared->mutex);
            ++shared->started;
            shared->changed.notify_all ();
            // The wait gives up the mutex, so the next task can get in and count itself. Tasks 1
            // to 39 sleep here; the 40th finds started at 40 and its notify wakes the rest.
            if (shared->changed.wait_for (lock, std::chrono::seconds (10), [&] { return shared->started == kTasks; }))
                ++shared->finished;
            ++shared->ended;
            shared->changed.notify_all ();
        });
    std::unique_lock<std::mutex> lock (shared->mutex);
    // Longer than the tasks' own 10 seconds, so that tasks which timed out have been counted
    // before the expectations read the counters under the lock.
    shared->changed.wait_for (lock, std::chrono::seconds (15), [&] { return shared->ended == kTasks; });
    EXPECT_EQ (shared->started, kTasks);
    EXPECT_EQ (shared->finished, kTasks);
}

TEST (GlobalQueue, ATaskWaitingForALaterOneCompletes)
{
    auto shared = std::make_shared<Rendezvous> ();
    // The waiting task goes in first. A queue that ran one task at a time would hold back the
    // second until this wait ran out, leaving finished at 0.
    dispatch_async (globalQueue (), [shared] {
        std::unique_lock<std::mutex> lock (shared->mutex);
        if (shared->changed.wait_for (lock, std::chrono::seconds (10), [&] { return shared->started == 1; }))
            ++shared->finished;
        ++shared->ended;
        shared->changed.notify_all ();
    });
    dispatch_async (globalQueue (), [shared] {
        std::lock_guard<std::mutex> lock (shared->mutex);
        ++shared->started;
        shared->changed.notify_all ();
    });
    std::unique_lock<std::mutex> lock (shared->mutex);
    shared->changed.wait_for (lock, std::chrono::seconds (15), [&] { return shared->ended == 1; });
    EXPECT_EQ (shared->finished, 1) << "the waiting task never saw the later one run";
}

TEST (GlobalQueue, SyncReturnsAfterTheWorkRan)
{
    int value = 0;
    dispatch_sync (globalQueue (), [&] { value = 3; });
    EXPECT_EQ (value, 3);
}

TEST (Dispatch, NullQueueOrEmptyWorkIsIgnored)
{
    dispatch_async (nullptr, [] { FAIL () << "work on a null queue ran"; });
    dispatch_sync (nullptr, [] { FAIL () << "work on a null queue ran"; });
    dispatch_async (dispatch_get_main_queue (), nullptr);
    dispatch_async (globalQueue (), nullptr);
    // Called on the main thread, where a sync with real work stops the process, so empty work has
    // to be recognised before that check.
    dispatch_sync (dispatch_get_main_queue (), nullptr);
    // Gives an empty item that was queued by mistake the chance to run and be noticed.
    turnRunLoopFor (0.01);
}

//------------------------------------------------------------------------
// A process that exits while pool threads are blocked in work, idle, or
// waiting to run main-queue work, exits normally.
void exitWhileWorkIsPending ()
{
    auto* blocker = new std::mutex; // never unlocked, never freed: the tasks block on it until exit
    blocker->lock ();
    for (int i = 0; i < 4; ++i)
        dispatch_async (globalQueue (), [blocker] { blocker->lock (); });
    dispatch_async (globalQueue (), [] {});
    std::atomic<bool> posted {false};
    // Sets posted after the inner dispatch, so the main-queue item is certainly queued when the
    // loop below ends. It stays pending, as nothing turns the run loop.
    dispatch_async (globalQueue (), [&posted] {
        dispatch_async (dispatch_get_main_queue (), [] {});
        posted = true;
    });
    while (!posted)
        std::this_thread::yield ();
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    // Runs the exit handlers and static destructors while the threads are still blocked, but does
    // not unwind this function, so posted is not destroyed.
    std::exit (0);
}

TEST (GlobalQueueDeathTest, ProcessExitsCleanlyWithThreadsStillBusy)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (exitWhileWorkIsPending (), testing::ExitedWithCode (0), "");
}

} // namespace
} // namespace Pelmora::platform::tests
