// A counting wake-up signal for a worker thread. post() never allocates,
// locks or waits, so the render thread may call it; wait() blocks until a
// post has come.
#pragma once

#include <semaphore.h>

namespace Pelmora::reference {

class WakeSignal
{
public:
    WakeSignal ();
    ~WakeSignal ();
    WakeSignal (const WakeSignal&) = delete;
    WakeSignal& operator= (const WakeSignal&) = delete;

    void post () noexcept;
    // Returns once a post has come (one post per return).
    void wait () noexcept;
    // Takes the posts that have come meanwhile, so that a burst of them
    // wakes the worker once more at the most.
    void drain () noexcept;

private:
    sem_t semaphore;
};

} // namespace Pelmora::reference
