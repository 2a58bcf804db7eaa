// The two kinds of queue. The global queue hands its work to the worker
// pool; the main queue posts its work to the main thread's run loop, which
// runs it, in order, whenever the main thread turns it.
#include "platform/dispatch.h"

#include "mainqueuewakeup.h"
#include "runloopaccess.h"
#include "workerpool.h"

#include "platform/runloop.h"

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace Pelmora::platform {

class DispatchQueue
{
public:
    virtual ~DispatchQueue () = default;
    virtual void async (dispatch_block_t work) = 0;
    virtual void sync (const dispatch_block_t& work) = 0;
};

namespace {

class GlobalQueue final : public DispatchQueue
{
public:
    void async (dispatch_block_t work) override { WorkerPool::shared ().submit (std::move (work)); }
    // A concurrent queue imposes no order, so synchronous work runs on the
    // calling thread, as the platform does it too.
    void sync (const dispatch_block_t& work) override { work (); }
};

// A synchronous submission's wait for its work to have run.
struct Completion
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done {false};
};

// The main thread owns the main queue: a synchronous submission from it
// waits for itself. libdispatch stops the process there rather than hang;
// so does this, with the call named, so that the caller's fault shows.
[[noreturn]] void trapSyncFromOwningThread ()
{
    static const char kMessage[] = "BUG IN CLIENT OF LIBDISPATCH: dispatch_sync called on the main queue "
                                   "from the main thread, which already owns it (this deadlocks)\n";
    // write(2) only: the process may be in any state here.
    [[maybe_unused]] const ssize_t written = ::write (STDERR_FILENO, kMessage, sizeof kMessage - 1);
    std::abort ();
}

class MainQueue final : public DispatchQueue
{
public:
    void async (dispatch_block_t work) override
    {
        RunLoopAccess::postMainQueueWork (*NSRunLoop::mainRunLoop (), std::move (work));
        signalMainQueueWork ();
    }

    void sync (const dispatch_block_t& work) override
    {
        if (NSThread::isMainThread ())
            trapSyncFromOwningThread ();
        auto completion = std::make_shared<Completion> ();
        RunLoopAccess::postMainQueueWork (*NSRunLoop::mainRunLoop (), [&work, completion] () {
            struct SignalOnExit
            {
                Completion& completion;
                ~SignalOnExit ()
                {
                    std::lock_guard<std::mutex> lock (completion.mutex);
                    completion.done = true;
                    completion.finished.notify_all ();
                }
            } signal {*completion};
            work ();
        });
        signalMainQueueWork ();
        std::unique_lock<std::mutex> lock (completion->mutex);
        completion->finished.wait (lock, [&] { return completion->done; });
    }
};

} // namespace

dispatch_queue_t dispatch_get_global_queue (long /*identifier*/, unsigned long /*flags*/)
{
    // Every priority shares the one pool; none is favoured here.
    static DispatchQueue* const globalQueue = new GlobalQueue;
    return globalQueue;
}

dispatch_queue_t dispatch_get_main_queue ()
{
    static DispatchQueue* const mainQueue = new MainQueue;
    return mainQueue;
}

void dispatch_async (dispatch_queue_t queue, dispatch_block_t work)
{
    if (queue && work)
        queue->async (std::move (work));
}

void dispatch_sync (dispatch_queue_t queue, const dispatch_block_t& work)
{
    if (queue && work)
        queue->sync (work);
}

} // namespace Pelmora::platform
