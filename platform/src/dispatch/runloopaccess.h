// What the dispatch queues need of the run loops beyond their public calls:
// making a run loop, and posting main-queue work, which a run loop runs like
// other posted work but never from inside another main-queue item (the main
// queue is serial, so a run loop turned by main-queue work does not start
// the next one).
#pragma once

#include "platform/runloop.h"

#include <functional>

namespace Pelmora::platform {

struct RunLoopAccess
{
    static void postMainQueueWork (NSRunLoop& runLoop, std::function<void ()> work);
    // Runs the work that waits now (not what it posts meanwhile) and returns
    // without sleeping; on the run loop's own thread only, else nothing.
    static void runWaitingWork (NSRunLoop& runLoop);
};

} // namespace Pelmora::platform
