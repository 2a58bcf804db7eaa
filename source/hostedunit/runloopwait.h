// One slice of a wait for the platform: the slice of Handoff::wait
// (handoff.h), which the unit-loading wait and the editor's view wait share.
//
// The waiting thread turns its run loop for kWaitSliceSeconds, so that work
// posted to it (on the main thread, the main queue) runs during the wait.
// A run loop with nothing to wait on returns from its turn at once (a
// background thread's always does); turning it again at once would spin.
// So the rest of the slice is slept out on a wake-up that the handing-over
// side signals after it has published its result: the wait costs no CPU
// time and still ends as soon as the result is there. A thread without a
// run loop sleeps the whole slice on the wake-up.
#pragma once

#include <condition_variable>
#include <mutex>

namespace Pelmora {

constexpr double kWaitSliceSeconds = 0.1;

class WaitWakeUp
{
public:
    // The handing-over side, after it has set its done flag: ends the
    // current and every later slice's sleep at once. Any thread.
    void wake () noexcept;

    // The waiting thread: one slice of the wait (see above). The caller
    // tests its done flag after each slice.
    void waitOneSlice ();

private:
    std::mutex mutex;
    std::condition_variable woken;
    bool isWoken {false};
};

} // namespace Pelmora
