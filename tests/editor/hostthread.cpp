/*
 * Runs test work on the calling thread, or on a new thread while the caller turns its own run
 * loop. Waiting is done in short run loop turns with a check after each, so work posted to the
 * main queue still runs when the caller is the main thread.
 */
#include "hostthread.h"

#include "platform/runloop.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace Pelmora::EditorTests {

namespace {

constexpr double kTurnSliceSeconds = 0.002;

void turnOnce ()
{
    platform::NSRunLoop::currentRunLoop ()->runUntilDate (
        platform::NSDate::dateWithTimeIntervalSinceNow (kTurnSliceSeconds).get ());
}

} // namespace

const char* hostThreadName (HostThread thread)
{
    return thread == HostThread::Main ? "MainThread" : "OtherThread";
}

void PrintTo (HostThread thread, std::ostream* out)
{
    *out << hostThreadName (thread);
}

void runAsHost (HostThread thread, const std::function<void ()>& work)
{
    if (thread == HostThread::Main)
    {
        work ();
        return;
    }
    std::atomic<bool> finished {false};
    std::thread host ([&] () {
        work ();
        finished.store (true, std::memory_order_release);
    });
    // Joining straight away would deadlock if the work waits for the main queue, so the join comes
    // only once the work is done.
    while (!finished.load (std::memory_order_acquire))
        turnOnce ();
    host.join ();
}

void turnMainRunLoop (double seconds)
{
    const auto end = std::chrono::steady_clock::now () + std::chrono::duration<double> (seconds);
    // Turns at least once, even for zero seconds.
    do
        turnOnce ();
    while (std::chrono::steady_clock::now () < end);
}

bool turnMainRunLoopUntil (const std::function<bool ()>& condition, double timeoutSeconds)
{
    const auto end = std::chrono::steady_clock::now () + std::chrono::duration<double> (timeoutSeconds);
    // The condition is tested before the deadline, so one fulfilled during the last turn still
    // counts.
    while (!condition ())
    {
        if (std::chrono::steady_clock::now () >= end)
            return false;
        turnOnce ();
    }
    return true;
}

} // namespace Pelmora::EditorTests
