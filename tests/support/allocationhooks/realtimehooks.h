// The rest of what a real-time thread must not do, for the watched thread
// of allocationhooks.h: the C library's allocation functions (malloc,
// calloc, realloc, the aligned kinds, free) and its locks (every pthread
// mutex lock and timed lock, the try-locks apart, read-write and spin locks) are
// replaced with counting ones that pass on to the C library. They count on
// the watched thread only, into the ThreadActivity it returns (an operator
// new that allocates through malloc counts once); while recording is on,
// they also note the mutexes every other thread locks.
//
// The test program must export them (ENABLE_EXPORTS) so that the loaded
// bundle's calls reach them, and it cannot run under a sanitizer, which
// replaces them itself.
#pragma once

#include "allocationhooks.h"

#include <vector>

namespace Pelmora::Test::RealTime {

using Allocations::stopWatchingThisThread;
using Allocations::ThreadActivity;
using Allocations::watchThisThread;

// Notes the mutexes that unwatched threads lock, until stopRecording.
void recordOtherThreadsMutexes ();
std::vector<const void*> stopRecordingOtherThreadsMutexes ();

} // namespace Pelmora::Test::RealTime
