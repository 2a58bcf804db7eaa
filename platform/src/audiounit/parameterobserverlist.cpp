#include "parameterobserverlist.h"

#include <algorithm>

namespace Pelmora::platform::internal {

namespace {

std::atomic<uintptr_t> nextToken {1};

// The notifications running on this thread, innermost first, so that a
// call from inside one can tell that it must not wait for the lock.
struct NotificationFrame
{
    const ParameterObserverList* list;
    const NotificationFrame* outer;
};
thread_local const NotificationFrame* innermostNotification = nullptr;

class NotificationScope
{
public:
    explicit NotificationScope (const ParameterObserverList* list) noexcept : frame {list, innermostNotification}
    {
        innermostNotification = &frame;
    }
    ~NotificationScope () { innermostNotification = frame.outer; }
    NotificationScope (const NotificationScope&) = delete;
    NotificationScope& operator= (const NotificationScope&) = delete;

private:
    NotificationFrame frame;
};

} // namespace

bool ParameterObserverList::isNotifyingOnThisThread () const noexcept
{
    for (const NotificationFrame* frame = innermostNotification; frame; frame = frame->outer)
        if (frame->list == this)
            return true;
    return false;
}

AUParameterObserverToken ParameterObserverList::add (AUParameterObserver observer)
{
    const uintptr_t token = nextToken.fetch_add (1, std::memory_order_relaxed);
    auto entry = std::make_unique<Entry> (token, std::move (observer));
    if (isNotifyingOnThisThread ())
    {
        std::lock_guard<std::mutex> lock (waitingMutex);
        waiting.push_back (std::move (entry));
        hasWaiting.store (true, std::memory_order_release);
    }
    else
    {
        const std::unique_lock<std::shared_mutex> lock = exclusiveLock ();
        joinWaitingEntries ();
        dropRemovedEntries ();
        entries.push_back (std::move (entry));
    }
    // The token is a number that travels as a pointer, as the real ones do.
    return reinterpret_cast<AUParameterObserverToken> (token); // NOLINT(performance-no-int-to-ptr)
}

void ParameterObserverList::remove (AUParameterObserverToken token)
{
    const auto value = reinterpret_cast<uintptr_t> (token);
    if (value == 0)
        return;
    if (isNotifyingOnThisThread ())
    {
        // This thread's notification holds the lock in shared mode, so the
        // entries cannot change under us; mark instead of erasing.
        for (const auto& entry : entries)
            if (entry->token == value)
                entry->removed.store (true, std::memory_order_release);
        std::lock_guard<std::mutex> lock (waitingMutex);
        waiting.erase (std::remove_if (waiting.begin (), waiting.end (),
                                       [value] (const auto& entry) { return entry->token == value; }),
                       waiting.end ());
        return;
    }
    const std::unique_lock<std::shared_mutex> lock = exclusiveLock ();
    joinWaitingEntries ();
    for (const auto& entry : entries)
        if (entry->token == value)
            entry->removed.store (true, std::memory_order_relaxed);
    dropRemovedEntries ();
}

void ParameterObserverList::notify (AUParameterAddress address, AUValue value, AUParameterObserverToken originator)
{
    const auto skipped = reinterpret_cast<uintptr_t> (originator);
    if (isNotifyingOnThisThread ())
    {
        // An observer changed a value: this thread shares the list already.
        callObservers (address, value, skipped);
        return;
    }
    {
        const std::shared_lock<std::shared_mutex> lock = sharedLock ();
        callObservers (address, value, skipped);
    }
    if (hasWaiting.load (std::memory_order_acquire))
    {
        const std::unique_lock<std::shared_mutex> lock = exclusiveLock ();
        joinWaitingEntries ();
    }
}

void ParameterObserverList::callObservers (AUParameterAddress address, AUValue value, uintptr_t skipped)
{
    NotificationScope scope (this);
    for (const auto& entry : entries)
    {
        if (entry->token == skipped || entry->removed.load (std::memory_order_acquire) || !entry->observer)
            continue;
        entry->observer (address, value);
    }
}

std::shared_lock<std::shared_mutex> ParameterObserverList::sharedLock ()
{
    // A thread inside another list's notification does not wait at the
    // gate: the thread holding it may be waiting, through that other list,
    // for this one.
    if (!innermostNotification)
    {
        const std::lock_guard<std::mutex> pass (gate);
    }
    return std::shared_lock<std::shared_mutex> (mutex);
}

std::unique_lock<std::shared_mutex> ParameterObserverList::exclusiveLock ()
{
    const std::lock_guard<std::mutex> hold (gate);
    return std::unique_lock<std::shared_mutex> (mutex);
}

void ParameterObserverList::joinWaitingEntries ()
{
    if (!hasWaiting.load (std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock (waitingMutex);
    for (auto& entry : waiting)
        entries.push_back (std::move (entry));
    waiting.clear ();
    hasWaiting.store (false, std::memory_order_release);
}

void ParameterObserverList::dropRemovedEntries ()
{
    entries.erase (std::remove_if (entries.begin (), entries.end (),
                                   [] (const auto& entry) { return entry->removed.load (std::memory_order_relaxed); }),
                   entries.end ());
}

} // namespace Pelmora::platform::internal
