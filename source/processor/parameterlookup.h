// The unit parameters' ranges by address, for the processing call: one
// multiplication and a short probe per look-up, where a node-based hash map
// costs a division and pointer chases for each of the host's queues.
//
// Filled from parameterRanges on the controller thread (build may allocate)
// and read without a lock on the processing thread (find never allocates),
// which the VST3 call order keeps apart.
#pragma once

#include "processor/parameterconversion.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Pelmora {

class ParameterLookup
{
public:
    // Replaces the contents with the given ranges. May throw on allocation.
    void build (const std::unordered_map<uint64_t, ParameterRange>& ranges);
    void clear () noexcept;

    // The range of the address, or null when it is not a unit parameter.
    const ParameterRange* find (uint64_t address) const noexcept
    {
        if (slots.empty ())
            return nullptr;
        for (size_t slot = slotOf (address);; slot = (slot + 1) & slotMask)
        {
            const Slot& entry = slots[slot];
            if (!entry.used)
                return nullptr;
            if (entry.address == address)
                return &entry.range;
        }
    }

    size_t size () const noexcept { return count; }

private:
    struct Slot
    {
        uint64_t address {0};
        ParameterRange range;
        bool used {false};
    };

    size_t slotOf (uint64_t address) const noexcept
    {
        // Fibonacci hashing: the high bits of the product pick the slot, so
        // regular addresses (channel * 0x100 + slot) spread well.
        return size_t ((address * 0x9E3779B97F4A7C15ull) >> hashShift) & slotMask;
    }

    std::vector<Slot> slots; // power-of-two count, at most half used
    size_t slotMask {0};
    unsigned hashShift {63};
    size_t count {0};
};

} // namespace Pelmora
