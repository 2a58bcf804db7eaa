/*
 * Runs work in place on the main thread, where dispatch_sync to its own queue would deadlock.
 */
#include "editor/mainthread.h"

#include "platform/dispatch.h"
#include "platform/runloop.h"

namespace Pelmora {

void runOnMainThread (const std::function<void ()>& work)
{
    if (platform::NSThread::isMainThread ())
    {
        work ();
        return;
    }
    platform::dispatch_sync (platform::dispatch_get_main_queue (), work);
}

} // namespace Pelmora
