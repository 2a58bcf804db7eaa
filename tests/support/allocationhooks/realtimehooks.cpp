/*
 * Takes the place of the C library's allocation and lock functions, counts the calls and passes
 * them on. Allocations go on to the __libc_ functions, locks to addresses that next () looks up
 * and caches. On a watched thread the counts go into the thread-local activity that the operator
 * new replacements also use. On other threads only mutexes are noted, in a shared table, between
 * recordOtherThreadsMutexes and stopRecordingOtherThreadsMutexes.
 */
#include "realtimehooks.h"
#include "watchedthread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>

extern "C" {
// glibc's own names for its allocator, bound when the program is linked. Finding malloc through
// dlsym instead could recurse, as dlsym may itself allocate.
void* __libc_malloc (size_t size);
void* __libc_calloc (size_t count, size_t size);
void* __libc_realloc (void* pointer, size_t size);
void* __libc_memalign (size_t alignment, size_t size);
void* __libc_valloc (size_t size);
void* __libc_pvalloc (size_t size);
void __libc_free (void* pointer);
}

namespace Pelmora::Test::RealTime {
namespace {

using Allocations::Detail::activity;
using Allocations::Detail::insideOperator;
using Allocations::Detail::watching;

// The table has a fixed size, so that noting a mutex inside a lock hook neither allocates nor
// locks.
constexpr uint32_t kMaxOtherMutexes = 4096;
std::atomic<bool> recordingOthers {false};
std::atomic<uint32_t> otherMutexCount {0};
std::atomic<const void*> otherMutexes[kMaxOtherMutexes];

// An operator new or delete has counted its own call already.
void countAllocation ()
{
    if (watching && !insideOperator)
        ++activity.allocations;
}

void countRelease (void* pointer)
{
    // Freeing a null pointer releases nothing and is not counted, just as in operator delete.
    if (watching && !insideOperator && pointer)
        ++activity.releases;
}

void countMutex (const void* mutex, bool mayWait)
{
    if (watching)
    {
        ++(mayWait ? activity.mutexLocks : activity.mutexTryLocks);
        // The count can pass the array's size, so the search needs both bounds. A seventeenth
        // mutex raises the count to 17 without being stored; a count above kMaxMutexes therefore
        // says that the list is incomplete.
        for (uint32_t i = 0; i < activity.lockedMutexCount && i < ThreadActivity::kMaxMutexes; ++i)
            if (activity.lockedMutexes[i] == mutex)
                return;
        if (activity.lockedMutexCount < ThreadActivity::kMaxMutexes)
            activity.lockedMutexes[activity.lockedMutexCount] = mutex;
        ++activity.lockedMutexCount;
    }
    else if (recordingOthers.load (std::memory_order_relaxed))
    {
        // fetch_add hands every caller its own slot without a lock. Repeats are not filtered out,
        // so a mutex locked twice takes two slots, and the counter runs on when the table is full.
        const uint32_t index = otherMutexCount.fetch_add (1, std::memory_order_relaxed);
        if (index < kMaxOtherMutexes)
            otherMutexes[index].store (mutex, std::memory_order_relaxed);
    }
}

void countOtherLock ()
{
    if (watching)
        ++activity.otherLocks;
}

// The C library's own function behind the one replaced here. The dynamic
// linker's lookup takes its own internal locks, not these, so resolving
// inside a hook does not come back into it.
template <class Function>
Function next (const char* name, std::atomic<Function>& cache)
{
    // Threads that find the cache empty together each do the lookup and store the same address, so
    // no lock is needed.
    Function function = cache.load (std::memory_order_acquire);
    if (!function)
    {
        // RTLD_NEXT searches the objects after this one. A default lookup could find the hook
        // itself, which would then call itself without end.
        function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        cache.store (function, std::memory_order_release);
    }
    return function;
}

using MutexFunction = int (*) (pthread_mutex_t*);
using TimedMutexFunction = int (*) (pthread_mutex_t*, const struct timespec*);
using RwLockFunction = int (*) (pthread_rwlock_t*);
using SpinFunction = int (*) (pthread_spinlock_t*);

std::atomic<MutexFunction> nextMutexLock {nullptr};
std::atomic<MutexFunction> nextMutexTryLock {nullptr};
std::atomic<TimedMutexFunction> nextMutexTimedLock {nullptr};
std::atomic<RwLockFunction> nextReadLock {nullptr};
std::atomic<RwLockFunction> nextWriteLock {nullptr};
std::atomic<SpinFunction> nextSpinLock {nullptr};

// Counts once on behalf of memalign, aligned_alloc and posix_memalign, which must not count again.
// A size of 0 is raised to 1.
void* alignedAllocation (size_t alignment, size_t size)
{
    countAllocation ();
    return __libc_memalign (alignment, size == 0 ? 1 : size);
}

// Resolved before main, so that no hook has to look them up while a
// watched thread runs.
__attribute__ ((constructor)) void resolveLockFunctions ()
{
    // The hooks still go through next () themselves, since another constructor may take a lock
    // before this one has run.
    next ("pthread_mutex_lock", nextMutexLock);
    next ("pthread_mutex_trylock", nextMutexTryLock);
    next ("pthread_mutex_timedlock", nextMutexTimedLock);
    next ("pthread_rwlock_rdlock", nextReadLock);
    next ("pthread_rwlock_wrlock", nextWriteLock);
    next ("pthread_spin_lock", nextSpinLock);
}

} // namespace

void recordOtherThreadsMutexes ()
{
    // Cleared before recording starts; the other way round, a mutex noted in between would be
    // wiped from the count.
    otherMutexCount.store (0);
    recordingOthers.store (true);
}

std::vector<const void*> stopRecordingOtherThreadsMutexes ()
{
    recordingOthers.store (false);
    std::vector<const void*> mutexes;
    // The counter may have run past the table: after 5000 notes, 4096 entries are returned.
    const uint32_t count = std::min (otherMutexCount.load (), kMaxOtherMutexes);
    for (uint32_t i = 0; i < count; ++i)
        mutexes.push_back (otherMutexes[i].load ());
    return mutexes;
}

} // namespace Pelmora::Test::RealTime

using namespace Pelmora::Test::RealTime;

//--- the C library's allocation functions ------------------------------------
// (their parameters named as the C library's headers name them)

extern "C" void* malloc (size_t size) noexcept
{
    // Counted before the call, so an attempt that fails counts too.
    countAllocation ();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t nmemb, size_t size) noexcept
{
    countAllocation ();
    return __libc_calloc (nmemb, size);
}

extern "C" void* realloc (void* ptr, size_t size) noexcept
{
    // Counts as one allocation whatever the pointer and size, and never as a release.
    countAllocation ();
    return __libc_realloc (ptr, size);
}

extern "C" void free (void* ptr) noexcept
{
    countRelease (ptr);
    __libc_free (ptr);
}

extern "C" void* memalign (size_t alignment, size_t size) noexcept
{
    return alignedAllocation (alignment, size);
}

extern "C" void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    return alignedAllocation (alignment, size);
}

extern "C" int posix_memalign (void** memptr, size_t alignment, size_t size) noexcept
{
    // The alignment must be a power of two and at least a pointer's size: 24 & 23 is 16 and is
    // refused, 16 & 15 is 0 and passes. A refused call is not counted.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* pointer = alignedAllocation (alignment, size);
    if (!pointer)
        return ENOMEM;
    *memptr = pointer;
    return 0;
}

extern "C" void* valloc (size_t size) noexcept
{
    countAllocation ();
    return __libc_valloc (size);
}

extern "C" void* pvalloc (size_t size) noexcept
{
    countAllocation ();
    return __libc_pvalloc (size);
}

//--- locks ------------------------------------------------------------------------

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    countMutex (mutex, true);
    return next ("pthread_mutex_lock", nextMutexLock) (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
{
    // The attempt is counted whether or not it gets the mutex, and the mutex joins the same list
    // as those of the waiting locks.
    countMutex (mutex, false);
    return next ("pthread_mutex_trylock", nextMutexTryLock) (mutex);
}

extern "C" int pthread_mutex_timedlock (pthread_mutex_t* mutex, const struct timespec* abstime) noexcept
{
    // It may wait until abstime, so it counts with the plain locks.
    countMutex (mutex, true);
    return next ("pthread_mutex_timedlock", nextMutexTimedLock) (mutex, abstime);
}

extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
{
    // Only a number is kept for these locks, not which lock it was, and only on the watched
    // thread.
    countOtherLock ();
    return next ("pthread_rwlock_rdlock", nextReadLock) (lock);
}

extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
{
    countOtherLock ();
    return next ("pthread_rwlock_wrlock", nextWriteLock) (lock);
}

extern "C" int pthread_spin_lock (pthread_spinlock_t* lock) noexcept
{
    countOtherLock ();
    return next ("pthread_spin_lock", nextSpinLock) (lock);
}
