// Loaded by loaded_platform_exit_test, and with it the platform library.

#include "platform/dispatch.h"
#include "platform/runloop.h"

#include <future>

// Runs work on the global queue that uses the pool thread's own state (its
// run loop, a thread-local of the platform library) before anything else,
// and returns whether the thread had a run loop. The thread then waits idle
// for more work, past the end of the program.
extern "C" __attribute__ ((visibility ("default"))) bool pelmoraTestUsePoolThread ()
{
    std::promise<bool> answered;
    auto answer = answered.get_future ();
    Pelmora::platform::dispatch_async (
        Pelmora::platform::dispatch_get_global_queue (Pelmora::platform::DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
        [&answered] { answered.set_value (Pelmora::platform::NSRunLoop::currentRunLoop () != nullptr); });
    return answer.get ();
}
