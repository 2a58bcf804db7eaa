// The global operator new and delete, replaced with ones that allocate
// through malloc and keep the program's allocation count, its live bytes
// (as malloc_usable_size gives them, on allocation and release alike) with
// their highest point, and the watched thread's counts.
#include "allocationhooks.h"
#include "watchedthread.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace Pelmora::Test::Allocations {

namespace Detail {

thread_local bool watching = false;
thread_local ThreadActivity activity;
thread_local bool insideOperator = false;

} // namespace Detail

namespace {

std::atomic<uint64_t> allocations {0};
std::atomic<std::size_t> liveBytes {0};
std::atomic<std::size_t> highestLiveBytes {0};

void noteAllocated (void* pointer)
{
    allocations.fetch_add (1, std::memory_order_relaxed);
    if (Detail::watching)
        ++Detail::activity.allocations;
    const std::size_t size = malloc_usable_size (pointer);
    const std::size_t live = liveBytes.fetch_add (size) + size;
    std::size_t highest = highestLiveBytes.load ();
    while (live > highest && !highestLiveBytes.compare_exchange_weak (highest, live))
    {
    }
}

// Sets the guard for the C library call an operator makes. The compiler
// takes malloc and free for functions that read no memory of the program's
// and would drop the stores around them; the signal fences keep them.
class InsideOperator
{
public:
    InsideOperator ()
    {
        Detail::insideOperator = true;
        std::atomic_signal_fence (std::memory_order_seq_cst);
    }
    ~InsideOperator ()
    {
        std::atomic_signal_fence (std::memory_order_seq_cst);
        Detail::insideOperator = false;
    }
};

void* allocate (std::size_t size)
{
    void* pointer = nullptr;
    {
        InsideOperator guard;
        pointer = std::malloc (size == 0 ? 1 : size);
    }
    if (!pointer)
        throw std::bad_alloc ();
    noteAllocated (pointer);
    return pointer;
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    const auto align = static_cast<std::size_t> (alignment);
    const std::size_t rounded = (size + align - 1) / align * align;
    void* pointer = nullptr;
    {
        InsideOperator guard;
        pointer = std::aligned_alloc (align, rounded == 0 ? align : rounded);
    }
    if (!pointer)
        throw std::bad_alloc ();
    noteAllocated (pointer);
    return pointer;
}

void release (void* pointer) noexcept
{
    if (!pointer)
        return;
    if (Detail::watching)
        ++Detail::activity.releases;
    liveBytes.fetch_sub (malloc_usable_size (pointer));
    InsideOperator guard;
    std::free (pointer);
}

} // namespace

uint64_t allocationCount ()
{
    return allocations.load (std::memory_order_relaxed);
}

PeakAllocation::PeakAllocation () : start (liveBytes.load ())
{
    highestLiveBytes.store (start);
}

std::size_t PeakAllocation::peakGrowth () const
{
    const std::size_t highest = highestLiveBytes.load ();
    return highest > start ? highest - start : 0;
}

void watchThisThread ()
{
    Detail::activity = ThreadActivity {};
    Detail::watching = true;
}

ThreadActivity stopWatchingThisThread ()
{
    Detail::watching = false;
    return Detail::activity;
}

} // namespace Pelmora::Test::Allocations

// The unnamed namespace above is this file's own, so its functions can be
// named from here.
using Pelmora::Test::Allocations::allocate;
using Pelmora::Test::Allocations::allocateAligned;
using Pelmora::Test::Allocations::release;

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAligned (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAligned (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

void operator delete (void* pointer) noexcept
{
    release (pointer);
}
void operator delete[] (void* pointer) noexcept
{
    release (pointer);
}
void operator delete (void* pointer, std::size_t) noexcept
{
    release (pointer);
}
void operator delete[] (void* pointer, std::size_t) noexcept
{
    release (pointer);
}
void operator delete (void* pointer, std::align_val_t) noexcept
{
    release (pointer);
}
void operator delete[] (void* pointer, std::align_val_t) noexcept
{
    release (pointer);
}
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept
{
    release (pointer);
}
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept
{
    release (pointer);
}
