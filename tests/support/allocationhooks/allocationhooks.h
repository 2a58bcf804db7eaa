// What a test program's heap does, seen by replacing the global operator
// new and delete (every form) in the program; the loaded bundle's and the
// units' calls reach the replacements too.
//
// Three views, for the three questions the tests ask:
//   allocationCount ()   every operator new in the program so far, on any
//                        thread (a difference over a stretch of code says
//                        whether it allocated);
//   PeakAllocation       the most bytes held through operator new at once
//                        over a stretch of code, above where it started;
//   watchThisThread ()   counts on the calling thread only, until
//                        stopWatchingThisThread (), so that other threads'
//                        work does not blur a real-time thread's count.
// With pelmora_realtime_hooks linked as well, the watched thread's counts
// also take in the C library's allocation functions and its locks (see
// realtimehooks.h).
//
// The replacements work under the sanitizers (they allocate through malloc,
// which a sanitizer intercepts), so every build can use them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Pelmora::Test::Allocations {

// Calls of operator new (any form) in the program so far, on every thread.
uint64_t allocationCount ();

class PeakAllocation
{
public:
    // Starts a measurement at the bytes live now.
    PeakAllocation ();
    // The largest growth above the starting point since construction.
    std::size_t peakGrowth () const;

private:
    std::size_t start;
};

// What one watched thread did.
struct ThreadActivity
{
    static constexpr uint32_t kMaxMutexes = 16;

    uint64_t allocations {0};   // operator new; with the C library hooks also malloc and friends
    uint64_t releases {0};      // operator delete; with the C library hooks also free
    uint64_t mutexLocks {0};    // C library hooks only: pthread_mutex_lock and _timedlock, which may wait
    uint64_t mutexTryLocks {0}; // C library hooks only: pthread_mutex_trylock, which never waits
    uint64_t otherLocks {0};    // C library hooks only: read-write and spin locks
    // The distinct mutexes locked or tried, in order of first use (at most
    // kMaxMutexes; lockedMutexCount may be larger).
    const void* lockedMutexes[kMaxMutexes] {};
    uint32_t lockedMutexCount {0};
};

// Starts counting on the calling thread, from zero.
void watchThisThread ();
// Stops counting on the calling thread and returns what it did meanwhile.
ThreadActivity stopWatchingThisThread ();

} // namespace Pelmora::Test::Allocations
