// A strong reference that several threads may replace without a lock.
//
// The unit may answer view requests on threads of its own choosing, so two
// answers can land at the same time; each swaps its controller in with one
// atomic exchange and releases the one it took out.
#pragma once

#include "platform/object.h"

#include <atomic>

namespace Pelmora {

template <class T>
class AtomicStrongRef
{
public:
    AtomicStrongRef () noexcept = default;
    AtomicStrongRef (const AtomicStrongRef&) = delete;
    AtomicStrongRef& operator= (const AtomicStrongRef&) = delete;
    ~AtomicStrongRef () { store (nullptr); }

    // Installs the object and releases the one it replaces.
    void store (platform::StrongRef<T> object) noexcept
    {
        T* previous = pointer.exchange (object.detach (), std::memory_order_acq_rel);
        if (previous)
            previous->release ();
    }

    // The current object, not retained; only meaningful while nothing
    // replaces it concurrently.
    T* get () const noexcept { return pointer.load (std::memory_order_acquire); }

private:
    std::atomic<T*> pointer {nullptr};
};

} // namespace Pelmora
