// Waiting for the hosted unit to answer a view request.
#pragma once

#include <cstdint>

namespace Pelmora {

class UnitViewEmbedding;

// Waits until the embedding step has run, in slices of kWaitSliceSeconds
// (hostedunit/runloopwait.h): each turns the calling thread's run loop, so
// that an answer the unit delivers through the main queue runs meanwhile
// when this is the main thread, and sleeps out what the run loop leaves of
// the slice, so that a wait on another thread does not spin. After
// timeoutMs on the monotonic clock the wait gives up and abandons the
// embedding; it also ends when someone else has abandoned it. Returns
// whether the embedding step ran.
bool waitForEmbedding (UnitViewEmbedding& embedding, int32_t timeoutMs);

} // namespace Pelmora
