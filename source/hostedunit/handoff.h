// A result handed from the side that delivers it (the unit-loading task, the
// unit's view completion) to a thread that waits for it a limited time, and
// that wait. Shared by the unit-loading wait and the editor's view wait.
//
// The delivering side may still run when the waiter has given up, so the
// handoff is settled by a claim that exactly one side wins: the delivering
// side claims it before it writes anything the waiter reads, the waiter
// abandons it when its time is up. A delivering side whose claim fails
// drops what it has. A waiter whose abandon fails waits on for the finish,
// which follows the claim without calling into the unit again.
#pragma once

#include "runloopwait.h"

#include <atomic>
#include <cstdint>

namespace Pelmora {

class Handoff
{
public:
    //--- The delivering side ------------------------------------------------
    // Before it writes anything; false when the waiter has given up.
    bool claim () noexcept;
    // After a successful claim, once the result is written: sets the done
    // flag (release), then ends the waiter's slice.
    void finish () noexcept;

    //--- The waiting side ---------------------------------------------------
    // Gives up; false when the delivering side has claimed the handoff.
    bool abandon () noexcept;
    // True once finish has run (acquire: the result is visible).
    bool isDone () const noexcept { return phase.load (std::memory_order_acquire) == kDone; }
    // True once abandon has succeeded, by the waiter or by anyone else.
    bool isAbandoned () const noexcept { return phase.load (std::memory_order_acquire) == kAbandoned; }

    // Waits until finish has run, in slices of kWaitSliceSeconds
    // (runloopwait.h), so that work posted to the calling thread's run loop
    // runs meanwhile and a wait on a thread without one does not spin.
    // After timeoutMs on the monotonic raw clock it abandons the handoff; a
    // handoff already claimed is waited for, however late. The wait also
    // ends once someone else has abandoned the handoff. Returns isDone ().
    bool wait (int32_t timeoutMs);

private:
    enum Phase : uint8_t
    {
        kOpen,      // nobody has claimed or abandoned it
        kClaimed,   // the delivering side is writing its result
        kDone,      // the result is there
        kAbandoned, // the waiter gave up; a late result is dropped
    };

    bool settle (Phase to) noexcept;

    std::atomic<Phase> phase {kOpen};
    WaitWakeUp wakeUp;
};

} // namespace Pelmora
