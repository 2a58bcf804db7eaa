// Waiting for the hosted unit to answer a view request.
#pragma once

#include <cstdint>

namespace Pelmora {

class UnitViewEmbedding;

// Waits until the embedding step has run, turning the calling thread's run
// loop in slices of kWaitSliceSeconds (sleeping kWaitSliceMicroseconds per
// slice on a thread without one), so that an answer the unit delivers
// through the main queue runs meanwhile when this is the main thread.
// After timeoutMs on the monotonic clock the wait gives up and abandons the
// embedding; returns whether the embedding step ran.
bool waitForEmbedding (UnitViewEmbedding& embedding, int32_t timeoutMs);

} // namespace Pelmora
