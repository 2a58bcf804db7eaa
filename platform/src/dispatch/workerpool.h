// The threads behind the global queue: a pool that starts another thread
// whenever work is waiting and no thread is free, so that work which blocks
// (waiting for other work, say) never keeps the rest from running. Threads
// that stay idle for a while end.
#pragma once

#include <functional>

namespace Pelmora::platform {

class WorkerPool
{
public:
    // The process's pool. It is never destroyed: its threads are detached
    // and may still be waiting on it while the process exits.
    static WorkerPool& shared ();

    void submit (std::function<void ()> work);

    struct Impl;

private:
    WorkerPool ();
    Impl* impl;
};

} // namespace Pelmora::platform
