#include "workerpool.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace Pelmora::platform {

namespace {

// Beyond this many threads, work waits for a free one.
constexpr int kMaxWorkers = 512;
constexpr std::chrono::seconds kIdleWorkerLifetime {10};

} // namespace

struct WorkerPool::Impl
{
    std::mutex mutex;
    std::condition_variable workAvailable;
    std::deque<std::function<void ()>> tasks;
    int workers {0};
    int idleWorkers {0};

    void submit (std::function<void ()> work)
    {
        std::unique_lock<std::mutex> lock (mutex);
        tasks.push_back (std::move (work));
        // Idle threads that have been woken but not yet taken their task
        // still count as idle, so compare with everything that waits.
        if (int (tasks.size ()) > idleWorkers && workers < kMaxWorkers && startWorker ())
            return;
        lock.unlock ();
        workAvailable.notify_one ();
    }

    // Called with the mutex held.
    bool startWorker ()
    {
        try
        {
            std::thread (&Impl::workerLoop, this).detach ();
            ++workers;
            return true;
        }
        catch (const std::system_error&)
        {
            return false; // no more threads to be had: the running ones take it
        }
    }

    void workerLoop ()
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            if (tasks.empty ())
            {
                ++idleWorkers;
                const bool woken =
                    workAvailable.wait_for (lock, kIdleWorkerLifetime, [this] { return !tasks.empty (); });
                --idleWorkers;
                if (!woken)
                {
                    --workers;
                    return;
                }
            }
            std::function<void ()> task = std::move (tasks.front ());
            tasks.pop_front ();
            lock.unlock ();
            try
            {
                task ();
            }
            catch (...)
            {
                // Work that throws ends there; the thread serves the next.
            }
            task = nullptr; // captures are released outside the lock
            lock.lock ();
        }
    }
};

WorkerPool::WorkerPool () : impl (new Impl) {}

WorkerPool& WorkerPool::shared ()
{
    static WorkerPool* const pool = new WorkerPool;
    return *pool;
}

void WorkerPool::submit (std::function<void ()> work)
{
    if (work)
        impl->submit (std::move (work));
}

} // namespace Pelmora::platform
