/*
 * Rebuilds the probe table from the ranges with at least half its slots unused, because a look-up
 * for an unknown address ends only at an unused slot.
 */
#include "processor/parameterlookup.h"

namespace Pelmora {

void ParameterLookup::build (const std::unordered_map<uint64_t, ParameterRange>& ranges)
{
    // Three ranges give 8 slots and a shift of 61; starting at two slots keeps the shift below 64.
    size_t slotCount = 2;
    unsigned bits = 1;
    while (slotCount < ranges.size () * 2)
    {
        slotCount <<= 1;
        ++bits;
    }
    std::vector<Slot> filled (slotCount);
    slotMask = slotCount - 1;
    hashShift = 64 - bits;
    for (const auto& [address, range] : ranges)
    {
        size_t slot = slotOf (address);
        while (filled[slot].used)
            slot = (slot + 1) & slotMask;
        filled[slot] = Slot {address, range, true};
    }
    slots.swap (filled);
    count = ranges.size ();
}

void ParameterLookup::clear () noexcept
{
    slots.clear ();
    count = 0;
}

} // namespace Pelmora
