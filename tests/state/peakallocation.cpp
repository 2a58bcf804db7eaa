// Replaces the global allocation functions with ones that keep the bytes
// live (as malloc_usable_size gives them, on allocation and release alike)
// and their highest point.
#include "peakallocation.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

// Constant initialisation makes both counters ready before any static object elsewhere can
// allocate through operator new.
std::atomic<std::size_t> liveBytes {0};
std::atomic<std::size_t> highestLiveBytes {0};

void noteAllocated (void* p)
{
    // fetch_add returns the total from before the addition, so the block's size is added once
    // more: with 100 bytes live and a 24-byte block it returns 100 and live is 124.
    const std::size_t live = liveBytes.fetch_add (malloc_usable_size (p)) + malloc_usable_size (p);
    std::size_t highest = highestLiveBytes.load ();
    // A failed exchange reloads highest, so the loop ends once this total is stored or another
    // thread has recorded one at least as high. The peak never drops here.
    while (live > highest && !highestLiveBytes.compare_exchange_weak (highest, live))
    {
    }
}

void* allocate (std::size_t size)
{
    // malloc may answer a zero size with null, which would be mistaken for running out of memory.
    void* p = std::malloc (size == 0 ? 1 : size);
    if (!p)
        throw std::bad_alloc ();
    noteAllocated (p);
    return p;
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    const auto align = static_cast<std::size_t> (alignment);
    // Rounds up to a multiple of the alignment for aligned_alloc: size 20 at alignment 16 gives 35
    // / 16 * 16 = 32.
    const std::size_t rounded = (size + align - 1) / align * align;
    void* p = std::aligned_alloc (align, rounded == 0 ? align : rounded);
    if (!p)
        throw std::bad_alloc ();
    noteAllocated (p);
    return p;
}

void release (void* p) noexcept
{
    if (!p)
        return;
    // The size has to be read while the block is still allocated, so this comes before free.
    liveBytes.fetch_sub (malloc_usable_size (p));
    std::free (p);
}

} // namespace

namespace Pelmora::StateTests {

PeakAllocation::PeakAllocation () : start (liveBytes.load ())
{
    // The peak is shared by the whole program, so a new measurement resets it for an earlier one
    // still running.
    highestLiveBytes.store (start);
}

std::size_t PeakAllocation::peakGrowth () const
{
    const std::size_t highest = highestLiveBytes.load ();
    // The comparison keeps the unsigned subtraction from wrapping when a later measurement has
    // reset the peak below this start.
    return highest > start ? highest - start : 0;
}

} // namespace Pelmora::StateTests

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
