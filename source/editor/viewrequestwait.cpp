#include "editor/viewrequestwait.h"

#include "editor/unitviewembedding.h"
#include "platform/runloop.h"

#include <time.h>

namespace Pelmora {

namespace {

constexpr uint64_t kNanosecondsPerMillisecond = 1000000;

uint64_t monotonicNow ()
{
    return platform::clock_gettime_nsec_np (CLOCK_MONOTONIC_RAW);
}

} // namespace

bool waitForEmbedding (UnitViewEmbedding& embedding, int32_t timeoutMs)
{
    const uint64_t limit = timeoutMs > 0 ? static_cast<uint64_t> (timeoutMs) * kNanosecondsPerMillisecond : 0;
    const uint64_t start = monotonicNow ();
    while (!embedding.isDone ())
    {
        // Given up meanwhile (the host removed the editor while it waited).
        if (embedding.isAbandoned ())
            return false;
        // An embedding step that has already begun is finished, however late.
        if (monotonicNow () - start >= limit && embedding.abandon ())
            return false;
        embedding.waitOneSlice ();
    }
    return true;
}

} // namespace Pelmora
