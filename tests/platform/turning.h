// Turning the calling thread's run loop in the platform tests.
#pragma once

#include "platform/runloop.h"

#include <chrono>
#include <functional>

namespace Pelmora::platform::tests {

constexpr NSTimeInterval kTurnSliceSeconds = 0.005;

// Seconds on the monotonic clock since an arbitrary start.
inline double secondsNow ()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now ().time_since_epoch ()).count ();
}

inline void turnRunLoopFor (NSTimeInterval seconds)
{
    NSRunLoop::currentRunLoop ()->runUntilDate (NSDate::dateWithTimeIntervalSinceNow (seconds).get ());
}

// Turns the calling thread's run loop until the condition holds or the
// time is up; returns whether it holds.
inline bool turnRunLoopUntil (const std::function<bool ()>& condition, double timeoutSeconds)
{
    const double end = secondsNow () + timeoutSeconds;
    while (!condition ())
    {
        if (secondsNow () >= end)
            return false;
        turnRunLoopFor (kTurnSliceSeconds);
    }
    return true;
}

} // namespace Pelmora::platform::tests
