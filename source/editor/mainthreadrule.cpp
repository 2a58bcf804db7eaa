#include "editor/mainthreadrule.h"

#include "hostedunit/handoff.h"
#include "platform/dispatch.h"
#include "platform/runloop.h"

#include <memory>

namespace Pelmora {

bool runOnMainThread (const std::function<void ()>& work, int32_t timeoutMs)
{
    if (platform::NSThread::isMainThread ())
    {
        work ();
        return true;
    }
    // The work is taken by reference: it runs only after a successful
    // claim, and a claimed handoff is waited for, so the caller's frame is
    // still there. A claim after the caller gave up fails.
    auto handoff = std::make_shared<Handoff> ();
    platform::dispatch_async (platform::dispatch_get_main_queue (), [handoff, &work] () {
        if (!handoff->claim ())
            return;
        struct FinishOnExit
        {
            Handoff& handoff;
            ~FinishOnExit () { handoff.finish (); }
        } finishing {*handoff};
        work ();
    });
    return handoff->wait (timeoutMs);
}

} // namespace Pelmora
