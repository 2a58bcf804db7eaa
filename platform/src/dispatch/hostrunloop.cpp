// The main thread's work for a host's own event loop: the main queue is
// drained with the run loop's non-blocking turn, the display's events are
// handed to the views, and what they asked for is drawn before returning.
#include "platform/hostrunloop.h"

#include "appkit/x11display.h"
#include "mainqueuewakeup.h"
#include "runloopaccess.h"

#include "platform/runloop.h"

namespace Pelmora::platform {

std::vector<int> mainThreadEventDescriptors ()
{
    std::vector<int> descriptors;
    if (const int wakeUp = mainQueueWakeDescriptor (); wakeUp >= 0)
        descriptors.push_back (wakeUp);
    if (x11::Display* display = x11::Display::sharedIfOpen ())
        descriptors.push_back (display->descriptor ());
    return descriptors;
}

void handleMainThreadEvents ()
{
    if (!NSThread::isMainThread ())
        return;
    // Cleared first: work posted from here on signals again.
    clearMainQueueWakeUp ();
    x11::Display* display = x11::Display::sharedIfOpen ();
    if (display)
        display->processEvents ();
    RunLoopAccess::runWaitingWork (*NSRunLoop::mainRunLoop ());
    if (display)
    {
        // The main queue's work may have read replies, leaving events in
        // the connection's queue where the descriptor no longer shows them.
        display->processEvents ();
        display->flush ();
    }
}

} // namespace Pelmora::platform
