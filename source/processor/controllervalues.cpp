/*
 * Holds parallel arrays with one slot per controller: the host's latest value, the value a restore
 * left waiting, and what the unit was last sent. The constructor and a restore fill the first two
 * alike; later host values change only the latest one, and a send also updates the third.
 */
#include "processor/controllervalues.h"

namespace Pelmora {

ControllerValueBytes restingControllerValues ()
{
    ControllerValueBytes values {};
    for (size_t i = 0; i < values.size (); ++i)
        values[i] = controllerRowAt (int32_t (i)).restingValue;
    return values;
}

ControllerValues::ControllerValues ()
{
    const ControllerValueBytes resting = restingControllerValues ();
    for (size_t i = 0; i < resting.size (); ++i)
    {
        latestValues[i].store (resting[i], std::memory_order_relaxed);
        restored[i].store (resting[i], std::memory_order_relaxed);
    }
    told.fill (kNeverTold);
}

ControllerValueBytes ControllerValues::latest () const noexcept
{
    ControllerValueBytes values {};
    for (size_t i = 0; i < values.size (); ++i)
        values[i] = latestValues[i].load (std::memory_order_relaxed);
    return values;
}

void ControllerValues::restore (const ControllerValueBytes& values) noexcept
{
    for (size_t i = 0; i < values.size (); ++i)
    {
        latestValues[i].store (values[i], std::memory_order_relaxed);
        restored[i].store (values[i], std::memory_order_relaxed);
    }
    // Set last, with release order: the acquiring exchange in takeRestored then sees the bytes
    // stored above, not older ones.
    restorePending.store (true, std::memory_order_release);
}

void ControllerValues::accepted (int32_t index, uint8_t value) noexcept
{
    if (index >= 0 && index < kControllerParameterCount)
        latestValues[size_t (index)].store (value, std::memory_order_relaxed);
}

void ControllerValues::sent (int32_t index, uint8_t value) noexcept
{
    // Unpublished controller IDs arrive as index -1 and leave no record.
    if (index < 0 || index >= kControllerParameterCount)
        return;
    latestValues[size_t (index)].store (value, std::memory_order_relaxed);
    told[size_t (index)] = value;
}

} // namespace Pelmora
