/*
 * Settles delivery against giving up with one compare-and-swap out of kOpen, while the waiter
 * rechecks the phase after each slice.
 */
#include "handoff.h"

#include "platform/runloop.h"

#include <ctime>

namespace Pelmora {
namespace {

constexpr uint64_t kNanosecondsPerMillisecond = 1000000;

uint64_t monotonicNow ()
{
    return platform::clock_gettime_nsec_np (CLOCK_MONOTONIC_RAW);
}

} // namespace

bool Handoff::settle (Phase to) noexcept
{
    Phase expected = kOpen;
    return phase.compare_exchange_strong (expected, to, std::memory_order_acq_rel);
}

bool Handoff::claim () noexcept
{
    return settle (kClaimed);
}

bool Handoff::abandon () noexcept
{
    return settle (kAbandoned);
}

void Handoff::finish () noexcept
{
    // Stored before the wake-up, so that a waiter it rouses finds kDone on its next check.
    phase.store (kDone, std::memory_order_release);
    wakeUp.wake ();
}

bool Handoff::wait (int32_t timeoutMs)
{
    const uint64_t limit = timeoutMs > 0 ? static_cast<uint64_t> (timeoutMs) * kNanosecondsPerMillisecond : 0;
    const uint64_t start = monotonicNow ();
    while (!isDone ())
    {
        if (isAbandoned ())
            return false;
        // With timeoutMs 0 or less, an open handoff is abandoned on the first pass; once claimed,
        // abandon fails and the loop goes on.
        if (monotonicNow () - start >= limit && abandon ())
            return false;
        wakeUp.waitOneSlice ();
    }
    return true;
}

} // namespace Pelmora
