/*
 * Keeps one entry per address in a dense array and finds it through a hashed slot array. Both
 * recording methods go through insert and differ only in whether it may call growTo. Slots hold
 * indexes into the entries and each entry remembers its slot, so the two arrays must change
 * together. No lock is taken here, so callers that share a table between threads must provide one.
 */
#include "processor/pendingparameterchanges.h"

#include <algorithm>
#include <new>
#include <utility>

namespace Pelmora {

namespace {

// Fibonacci hashing: the unit's addresses are often small and regular
// (0x9000 + channel * 0x100 + slot), so the multiplication spreads them over
// the high bits, which pick the slot.
constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;
// Slots per address: at most half of the slots are in use, which keeps
// linear probes short.
constexpr size_t kSlotsPerAddress = 2;

size_t slotCountFor (size_t addresses)
{
    size_t slotCount = 1;
    // For 65 addresses this passes 128 and stops at 256 slots, which gives growTo room for 128
    // entries.
    while (slotCount < addresses * kSlotsPerAddress)
        slotCount <<= 1;
    return slotCount;
}

unsigned log2Of (size_t powerOfTwo)
{
    unsigned bits = 0;
    while ((size_t (1) << bits) < powerOfTwo)
        ++bits;
    return bits;
}

} // namespace

PendingParameterChanges::PendingParameterChanges ()
{
    growTo (kInitialAddresses);
}

size_t PendingParameterChanges::slotFor (uint64_t address) const noexcept
{
    // With 128 slots hashShift is 57, which leaves the top 7 bits as a slot from 0 to 127. Storage
    // must exist before this runs, since the initial shift by 64 would be undefined. The probe
    // ends because at least half of the slots stay empty.
    size_t slot = size_t ((address * kHashMultiplier) >> hashShift) & slotMask;
    while (slots[slot] != kEmptySlot && entries[slots[slot]].address != address)
        slot = (slot + 1) & slotMask;
    return slot;
}

bool PendingParameterChanges::growTo (size_t addresses) noexcept
{
    addresses = std::min (addresses, kMaxAddresses);
    if (addresses <= entryCapacity)
        return true;
    const size_t slotCount = slotCountFor (addresses);
    std::unique_ptr<uint32_t[]> newSlots (new (std::nothrow) uint32_t[slotCount]);
    std::unique_ptr<Entry[]> newEntries (new (std::nothrow) Entry[slotCount / kSlotsPerAddress]);
    // Both arrays are obtained before any member changes, so a failure leaves the table as it was.
    if (!newSlots || !newEntries)
        return false;
    std::fill (newSlots.get (), newSlots.get () + slotCount, kEmptySlot);

    // Moves the entries over in their order, so iteration order survives.
    slots = std::move (newSlots);
    std::unique_ptr<Entry[]> oldEntries = std::exchange (entries, std::move (newEntries));
    slotMask = slotCount - 1;
    hashShift = 64 - log2Of (slotCount);
    entryCapacity = slotCount / kSlotsPerAddress;
    for (size_t i = 0; i < count; ++i)
    {
        Entry entry = oldEntries[i];
        // The new mask and shift move entries to other slots. Each entry must be stored before the
        // next is probed, because slotFor compares addresses through the slots already filled.
        entry.slot = uint32_t (slotFor (entry.address));
        slots[entry.slot] = uint32_t (i);
        entries[i] = entry;
    }
    return true;
}

bool PendingParameterChanges::record (uint64_t address, float value, uint64_t stamp) noexcept
{
    return insert (address, value, stamp, true);
}

bool PendingParameterChanges::recordWithinCapacity (uint64_t address, float value, uint64_t stamp) noexcept
{
    return insert (address, value, stamp, false);
}

bool PendingParameterChanges::contains (uint64_t address) const noexcept
{
    return slots && slots[slotFor (address)] != kEmptySlot;
}

bool PendingParameterChanges::insert (uint64_t address, float value, uint64_t stamp, bool mayGrow) noexcept
{
    // Storage the constructor could not get is tried again here.
    if (!slots && !(mayGrow && growTo (kInitialAddresses)))
        return false;
    size_t slot = slotFor (address);
    if (slots[slot] != kEmptySlot)
    {
        // A known address keeps its place in the order, and is updated even when the table is
        // full.
        entries[slots[slot]].value = value;
        entries[slots[slot]].stamp = stamp;
        return true;
    }
    if (count == entryCapacity)
    {
        if (!mayGrow || count >= kMaxAddresses || !growTo (entryCapacity * 2))
            return false;
        // Growing rebuilt the slot array, so the slot found before it no longer applies.
        slot = slotFor (address);
    }
    entries[count] = Entry {address, stamp, value, uint32_t (slot)};
    slots[slot] = uint32_t (count);
    ++count;
    return true;
}

bool PendingParameterChanges::reserve (size_t addresses) noexcept
{
    return growTo (addresses);
}

void PendingParameterChanges::swap (PendingParameterChanges& other) noexcept
{
    // All six members travel together: the mask and shift fit only their own slot array, and the
    // slots only their own entries.
    std::swap (slots, other.slots);
    std::swap (entries, other.entries);
    std::swap (slotMask, other.slotMask);
    std::swap (hashShift, other.hashShift);
    std::swap (entryCapacity, other.entryCapacity);
    std::swap (count, other.count);
}

void PendingParameterChanges::clear () noexcept
{
    // Resets just the slots in use, so three entries among 128 slots cost three writes.
    for (size_t i = 0; i < count; ++i)
        slots[entries[i].slot] = kEmptySlot;
    count = 0;
}

} // namespace Pelmora
