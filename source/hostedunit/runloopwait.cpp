#include "runloopwait.h"

#include <chrono>

namespace Pelmora {

void WaitWakeUp::wake () noexcept
{
    platform::StrongRef<platform::NSRunLoop> runLoop;
    {
        std::lock_guard<std::mutex> lock (mutex);
        isWoken = true;
        runLoop = waitingRunLoop;
    }
    woken.notify_all ();
    // Ends the waiter's turn: work that runs counts as a source handled.
    if (runLoop)
    {
        try
        {
            runLoop->performBlock ([] () {});
        }
        catch (...)
        {
            // Without memory for the post the waiter still ends at its
            // slice's end.
        }
    }
}

void WaitWakeUp::waitOneSlice ()
{
    const auto sliceEnd = std::chrono::steady_clock::now () + std::chrono::duration<double> (kWaitSliceSeconds);
    if (platform::NSRunLoop* runLoop = platform::NSRunLoop::currentRunLoop ())
    {
        {
            // Registered before the turn and the test of the wake-up under
            // one lock: a wake that comes before the registration is seen
            // here, one that comes after it posts to this run loop.
            std::lock_guard<std::mutex> lock (mutex);
            if (isWoken)
                return;
            waitingRunLoop = platform::StrongRef<platform::NSRunLoop>::retain (runLoop);
        }
        if (runLoop->runModeBeforeDate (platform::NSDate::dateWithTimeIntervalSinceNow (kWaitSliceSeconds).get ()))
            return;
    }
    std::unique_lock<std::mutex> lock (mutex);
    woken.wait_until (lock, sliceEnd, [this] { return isWoken; });
}

} // namespace Pelmora
