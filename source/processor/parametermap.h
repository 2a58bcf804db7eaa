// ParameterMap: the unit parameters the plug-in publishes, one entry each in
// one compact array: the VST3 ID (the unit's address), the range and every
// conversion constant, computed once. The processing call, the feedback
// flush and the controller's state sync all convert through it.
//
// Built on the controller thread by initialize (add may allocate, seal
// builds the index) and read-only afterwards; the VST3 call order keeps the
// build apart from processing, and the lookups never allocate.
// See docs/architecture.md, "The parameter map".
#pragma once

#include "processor/parameterconversion.h"

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace Pelmora {

struct HostedParameterInfo;

// One cache line each: the processing call reads the ID and the first
// constants of every queue's entry, and many instances on one thread find
// little of their maps in the cache.
struct alignas (64) MappedParameter
{
    uint32_t id {0}; // the published VST3 ID, equal to the unit's address
    ConversionConstants conversion;
};

class ParameterMap
{
public:
    static constexpr uint32_t kNoEntry = UINT32_MAX;

    // Adds a unit parameter when it can be published: its address fits in
    // 31 bits (a VST3 ID above that would be negative as a tag, or name
    // another address), is not one of the controller parameters' IDs (they
    // keep theirs, so the MIDI mapping's meaning holds) and has not been
    // added before (the first parameter with an address converts its
    // values). Answers whether it was added. May throw on allocation.
    bool add (const HostedParameterInfo& info);
    // Builds the index after the last add. May throw on allocation.
    void seal ();
    void clear () noexcept;

    size_t size () const noexcept { return entries.size (); }
    bool empty () const noexcept { return entries.empty (); }
    const MappedParameter& operator[] (uint32_t index) const noexcept { return entries[index]; }

    // The entry index of a published ID, or kNoEntry.
    uint32_t indexOf (uint64_t id) const noexcept
    {
        if (id > UINT32_MAX || slots.empty ())
            return kNoEntry;
        for (size_t slot = slotOf (uint32_t (id));; slot = (slot + 1) & slotMask)
        {
            const uint32_t index = slots[slot];
            if (index == kNoEntry || entries[index].id == id)
                return index;
        }
    }

    // The same, trying `predicted` first: a host sends its queues in much
    // the same order every block, so the entry one queue position had the
    // last time is usually the right one, confirmed by one compare.
    uint32_t indexOf (uint64_t id, uint32_t predicted) const noexcept
    {
        if (predicted < entries.size () && entries[predicted].id == id)
            return predicted;
        return indexOf (id);
    }

private:
    size_t slotOf (uint32_t id) const noexcept
    {
        // Fibonacci hashing: the high bits of the product pick the slot, so
        // regular addresses (channel * 0x100 + slot) spread well.
        return size_t ((uint64_t (id) * 0x9E3779B97F4A7C15ull) >> hashShift) & slotMask;
    }

    std::vector<MappedParameter> entries; // in the unit's tree order
    std::vector<uint32_t> slots;          // entry indices; power-of-two count, at most half used
    size_t slotMask {0};
    unsigned hashShift {63};
    std::unordered_set<uint32_t> added; // the IDs of the entries, until seal
};

} // namespace Pelmora
