/*
 * Turns the thread's run loop, then sleeps on a latched flag, so a wake during the turn is not
 * lost.
 */
#include "runloopwait.h"

#include "platform/runloop.h"

#include <chrono>

namespace Pelmora {

void WaitWakeUp::wake () noexcept
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        isWoken = true;
    }
    woken.notify_all ();
}

void WaitWakeUp::waitOneSlice ()
{
    // Fixed before the run loop turns, so a 0.03 s turn leaves 0.07 s of sleep.
    const auto sliceEnd = std::chrono::steady_clock::now () + std::chrono::duration<double> (kWaitSliceSeconds);
    if (auto* runLoop = platform::NSRunLoop::currentRunLoop ())
        runLoop->runUntilDate (platform::NSDate::dateWithTimeIntervalSinceNow (kWaitSliceSeconds).get ());
    std::unique_lock<std::mutex> lock (mutex);
    // The predicate keeps a spurious wake-up from ending the slice early.
    woken.wait_until (lock, sliceEnd, [this] { return isWoken; });
}

} // namespace Pelmora
