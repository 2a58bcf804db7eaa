// What a thread does that a real-time thread must not: heap allocation and
// release (malloc and friends, operator new and delete) and locks (every
// pthread mutex lock, try-lock and timed lock, read-write and spin locks).
//
// The test program replaces those functions with counting ones that pass
// on to the C library; they count only on a thread that is being watched,
// and, while recording is on, note the mutexes every other thread locks.
// The program must export them (ENABLE_EXPORTS) so that the loaded bundle's
// calls reach them, and it cannot run under a sanitizer, which replaces them
// itself.
#pragma once

#include <cstdint>
#include <vector>

namespace PelmoraTest::RealTime {

struct ThreadActivity
{
    static constexpr uint32_t kMaxMutexes = 16;

    uint64_t allocations {0}; // malloc, calloc, realloc, the aligned kinds, operator new
    uint64_t releases {0};    // free, operator delete
    uint64_t mutexLocks {0};  // pthread_mutex_lock, _trylock, _timedlock
    uint64_t otherLocks {0};  // read-write and spin locks
    // The distinct mutexes locked, in order of first use (at most
    // kMaxMutexes; lockedMutexCount may be larger).
    const void* lockedMutexes[kMaxMutexes] {};
    uint32_t lockedMutexCount {0};
};

// Starts counting on the calling thread, from zero.
void watchThisThread ();
// Stops counting on the calling thread and returns what it did meanwhile.
ThreadActivity stopWatchingThisThread ();

// Notes the mutexes that unwatched threads lock, until stopRecording.
void recordOtherThreadsMutexes ();
std::vector<const void*> stopRecordingOtherThreadsMutexes ();

} // namespace PelmoraTest::RealTime
