// One slice of a wait for the platform: the slice of Handoff::wait
// (handoff.h), which the unit-loading wait and the editor's view wait share.
//
// The waiting thread turns its run loop for at most kWaitSliceSeconds, so
// that work posted to it (on the main thread, the main queue) runs during
// the wait. The turn returns as soon as one piece of work has run, and the
// handing-over side, once it has published its result, posts an empty piece
// of work to the waiting thread's run loop: so the wait ends as soon as the
// result is there, instead of at the end of the slice. A run loop with
// nothing to wait on (a background thread's always) returns from its turn
// at once; turning it again at once would spin, so the rest of the slice is
// slept out on a wake-up that the handing-over side signals too. The wait
// costs no CPU time either way.
#pragma once

#include "platform/object.h"
#include "platform/runloop.h"

#include <condition_variable>
#include <mutex>

namespace Pelmora {

constexpr double kWaitSliceSeconds = 0.1;

class WaitWakeUp
{
public:
    // The handing-over side, after it has set its done flag: ends the
    // current and every later slice at once. Any thread.
    void wake () noexcept;

    // The waiting thread: one slice of the wait (see above). The caller
    // tests its done flag after each slice.
    void waitOneSlice ();

private:
    std::mutex mutex;
    std::condition_variable woken;
    bool isWoken {false};
    // The run loop the waiter turns, for wake to end its turn.
    platform::StrongRef<platform::NSRunLoop> waitingRunLoop;
};

} // namespace Pelmora
