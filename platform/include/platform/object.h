// Reference-counted platform objects and strong references to them.
//
// Every platform object (units, parameter trees, views, data, errors...) is
// an Object with an intrusive, thread-safe reference count, so that a raw
// pointer handed over by a host (a parent view, say) can be retained the way
// AppKit objects can. StrongRef<T> is the owning handle that code holds.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace Pelmora::platform {

class Object
{
public:
    Object () = default;
    Object (const Object&) = delete;
    Object& operator= (const Object&) = delete;

    void retain () const noexcept { refCount.fetch_add (1, std::memory_order_relaxed); }
    void release () const noexcept
    {
        if (refCount.fetch_sub (1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int32_t retainCount () const noexcept { return refCount.load (std::memory_order_relaxed); }

protected:
    virtual ~Object () = default;

private:
    mutable std::atomic<int32_t> refCount {1};
};

// Owning handle. StrongRef<T>::adopt takes over the reference a new object
// starts with; StrongRef<T>::retain adds one to a pointer held elsewhere.
template <class T>
class StrongRef
{
public:
    StrongRef () noexcept = default;
    StrongRef (std::nullptr_t) noexcept {}
    StrongRef (const StrongRef& other) noexcept : ptr (other.ptr)
    {
        if (ptr)
            ptr->retain ();
    }
    StrongRef (StrongRef&& other) noexcept : ptr (std::exchange (other.ptr, nullptr)) {}
    template <class U>
    StrongRef (const StrongRef<U>& other) noexcept : ptr (other.get ())
    {
        if (ptr)
            ptr->retain ();
    }
    template <class U>
    StrongRef (StrongRef<U>&& other) noexcept : ptr (other.detach ())
    {
    }
    ~StrongRef ()
    {
        if (ptr)
            ptr->release ();
    }

    StrongRef& operator= (StrongRef other) noexcept
    {
        std::swap (ptr, other.ptr);
        return *this;
    }

    static StrongRef adopt (T* object) noexcept
    {
        StrongRef r;
        r.ptr = object;
        return r;
    }
    static StrongRef retain (T* object) noexcept
    {
        if (object)
            object->retain ();
        return adopt (object);
    }

    T* get () const noexcept { return ptr; }
    T* operator->() const noexcept { return ptr; }
    T& operator* () const noexcept { return *ptr; }
    explicit operator bool () const noexcept { return ptr != nullptr; }
    T* detach () noexcept { return std::exchange (ptr, nullptr); }
    void reset () noexcept { StrongRef ().swap (*this); }
    void swap (StrongRef& other) noexcept { std::swap (ptr, other.ptr); }

    friend bool operator== (const StrongRef& a, const StrongRef& b) { return a.ptr == b.ptr; }
    friend bool operator!= (const StrongRef& a, const StrongRef& b) { return a.ptr != b.ptr; }

private:
    T* ptr {nullptr};
};

// Creates a new object and takes over its initial reference.
template <class T, class... Args>
StrongRef<T> makeObject (Args&&... args)
{
    return StrongRef<T>::adopt (new T (std::forward<Args> (args)...));
}

} // namespace Pelmora::platform
