// dispatch_after: one timer thread, started on first use and never torn down
// (detached, like the worker pool's threads), holds the work in time order
// and hands each piece to its queue with dispatch_async when its time comes.
#include "platform/dispatch.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace Pelmora::platform {

namespace {

using Clock = std::chrono::steady_clock;

dispatch_time_t nowInNanoseconds ()
{
    return dispatch_time_t (
        std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now ().time_since_epoch ()).count ());
}

class DelayedWork
{
public:
    static DelayedWork& shared ()
    {
        // Never destroyed: the timer thread may wait on it while the process
        // exits.
        static DelayedWork* const instance = new DelayedWork;
        return *instance;
    }

    void add (dispatch_time_t when, dispatch_queue_t queue, dispatch_block_t work)
    {
        std::unique_lock<std::mutex> lock (mutex);
        waiting.emplace (when, std::make_pair (queue, std::move (work)));
        if (!started)
        {
            try
            {
                std::thread (&DelayedWork::run, this).detach ();
                started = true;
            }
            catch (const std::system_error&)
            {
                // No thread to wait with: the work goes to its queue now.
                auto due = std::move (waiting);
                waiting.clear ();
                lock.unlock ();
                for (auto& [time, entry] : due)
                    dispatch_async (entry.first, std::move (entry.second));
                return;
            }
        }
        lock.unlock ();
        changed.notify_one ();
    }

private:
    void run ()
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            if (waiting.empty ())
            {
                changed.wait (lock);
                continue;
            }
            const dispatch_time_t first = waiting.begin ()->first;
            const dispatch_time_t now = nowInNanoseconds ();
            if (first > now)
            {
                changed.wait_for (lock, std::chrono::nanoseconds (first - now));
                continue;
            }
            auto entry = std::move (waiting.begin ()->second);
            waiting.erase (waiting.begin ());
            lock.unlock ();
            dispatch_async (entry.first, std::move (entry.second));
            lock.lock ();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::multimap<dispatch_time_t, std::pair<dispatch_queue_t, dispatch_block_t>> waiting;
    bool started {false};
};

} // namespace

dispatch_time_t dispatch_time (dispatch_time_t when, int64_t deltaNanoseconds)
{
    const dispatch_time_t base = when == DISPATCH_TIME_NOW ? nowInNanoseconds () : when;
    if (deltaNanoseconds < 0)
        return dispatch_time_t (-deltaNanoseconds) > base ? 1 : base - dispatch_time_t (-deltaNanoseconds);
    return base + dispatch_time_t (deltaNanoseconds);
}

void dispatch_after (dispatch_time_t when, dispatch_queue_t queue, dispatch_block_t work)
{
    if (queue && work)
        DelayedWork::shared ().add (when, queue, std::move (work));
}

} // namespace Pelmora::platform
