// The values of the published controller parameters, as the host set them,
// shared by the processing thread (which sends them to the unit as control
// changes) and the state calls (which save and restore them).
//
// latest () is what the state saves: the value the host set last for each
// controller, through a processing call or a restored state. A restore
// cannot hand its values to the unit itself (the state calls run beside the
// processing thread, which alone schedules events), so they wait here, and
// the processing thread takes them at the start of its next call that has
// render resources: they replace values still waiting from calls without
// samples (the restore came after those), and otherwise only the values that
// differ from what the unit was told (or, for a controller the unit was never
// told about, from its resting value) go out, so a restore that changes
// nothing sends nothing.
//
// Every shared value is an atomic byte: neither side locks or waits. A
// restore racing with the host's own values leaves each controller at one of
// the two; a restore that arrives while the processing thread takes an
// earlier one is taken on the next call.
#pragma once

#include "processor/controllerparameters.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace Pelmora {

using ControllerValueBytes = std::array<uint8_t, size_t (kControllerParameterCount)>;

// Every controller at its resting value.
ControllerValueBytes restingControllerValues ();

class ControllerValues
{
public:
    ControllerValues ();

    // Any thread.
    ControllerValueBytes latest () const noexcept;

    // The state calls' thread: values restored from a state.
    void restore (const ControllerValueBytes& values) noexcept;

    // Processing thread: the host's value for the controller at `index` was
    // accepted (sent now or waiting for a render), and the unit was sent it.
    void accepted (int32_t index, uint8_t value) noexcept;
    void sent (int32_t index, uint8_t value) noexcept;

    // Processing thread: once per restore, calls take (index, value,
    // unitHasIt) for every restored value; unitHasIt tells whether the unit
    // was last told that value (or, never told, rests at it).
    template <class Take>
    void takeRestored (Take&& take) noexcept
    {
        if (!restorePending.exchange (false, std::memory_order_acquire))
            return;
        for (size_t i = 0; i < restored.size (); ++i)
        {
            const uint8_t value = restored[i].load (std::memory_order_relaxed);
            const int32_t unitHas = told[i] >= 0 ? told[i] : controllerRowAt (int32_t (i)).restingValue;
            take (int32_t (i), value, value == unitHas);
        }
    }

private:
    static constexpr int16_t kNeverTold = -1;

    std::array<std::atomic<uint8_t>, size_t (kControllerParameterCount)> latestValues;
    std::array<std::atomic<uint8_t>, size_t (kControllerParameterCount)> restored;
    std::atomic<bool> restorePending {false};
    // Processing thread only: the value the unit was sent last, or
    // kNeverTold.
    std::array<int16_t, size_t (kControllerParameterCount)> told;
};

} // namespace Pelmora
