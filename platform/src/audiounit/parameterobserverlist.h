// The observers registered with one parameter tree.
//
// Notifications run on the thread that changed a value, several at once
// when several threads change values: they hold the list's shared_mutex in
// shared mode while they call the observers, and adding or removing takes
// it exclusively. So once remove() returns, the observer is not called
// again and no call of it is still running on any thread.
//
// Taking it exclusively goes through a gate that every new notification
// passes first: held by an adding or removing thread, the gate stops new
// notifications, so that thread waits for the calls already running only.
// (The shared_mutex alone lets new shared holders in while one waits, and
// threads that keep notifying could keep it waiting for ever.) A
// notification from inside an observer of another tree skips the gate (the
// shared_mutex still lets it in while an adding thread waits): two trees
// whose observers change each other's values, each with a thread adding or
// removing, would otherwise wait at each other's gates for ever.
//
// An observer may add or remove observers of the same tree from inside its
// call. That thread already holds the lock in shared mode, so instead of
// waiting for it (which would never end) the change is recorded: a removed
// observer is marked and skipped from then on (a call of it already running
// on another thread may still finish), an added one waits in a side list and
// joins when the outermost notification of this thread is over. A value it
// changes is notified under the shared hold this thread has (taking it again
// could wait behind an adding thread that waits for this one).
#pragma once

#include "platform/auparametertree.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace Pelmora::platform::internal {

class ParameterObserverList
{
public:
    // A new token, unique for the life of the process and never null.
    AUParameterObserverToken add (AUParameterObserver observer);
    // Unknown or null tokens are ignored.
    void remove (AUParameterObserverToken token);
    // Calls every observer except the one registered under `originator`.
    void notify (AUParameterAddress address, AUValue value, AUParameterObserverToken originator);

private:
    struct Entry
    {
        Entry (uintptr_t t, AUParameterObserver o) : token (t), observer (std::move (o)) {}
        const uintptr_t token;
        const AUParameterObserver observer;
        std::atomic<bool> removed {false};
    };

    bool isNotifyingOnThisThread () const noexcept;
    // With the list shared.
    void callObservers (AUParameterAddress address, AUValue value, uintptr_t skipped);
    // Both need the exclusive lock.
    void joinWaitingEntries ();
    void dropRemovedEntries ();
    // The list's lock, shared or exclusive, through the gate.
    std::shared_lock<std::shared_mutex> sharedLock ();
    std::unique_lock<std::shared_mutex> exclusiveLock ();

    std::mutex gate;
    std::shared_mutex mutex;
    std::vector<std::unique_ptr<Entry>> entries;

    // Entries added from inside a notification, until they can join.
    std::mutex waitingMutex;
    std::vector<std::unique_ptr<Entry>> waiting;
    std::atomic<bool> hasWaiting {false};
};

} // namespace Pelmora::platform::internal
