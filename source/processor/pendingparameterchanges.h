// The unit's parameter reports waiting for the host: the latest value per
// address, in the order the addresses first arrived.
//
// The processing thread must neither allocate nor free, yet it takes the whole
// table once per block. So the processor keeps two of these tables and
// exchanges them under its pending-changes lock: swap () only trades the
// storage pointers (constant time, nothing allocated or freed), and clear ()
// empties a table without giving its storage back. All allocation happens in
// reserve () and record (), on the controller thread and on the thread the
// unit reports on.
//
// Each entry may carry a stamp beside its value (the feedback numbers the
// unit's reports with it, so that the host's later values can tell which
// reports are older than they are).
//
// Storage: open addressing with linear probing over a power-of-two slot
// array, at most half full, whose slots index a dense entry array. The dense
// array gives iteration and clearing in time proportional to the entries, not
// to the capacity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Pelmora {

class PendingParameterChanges
{
public:
    // Distinct addresses one table holds at most. A unit reports only its own
    // parameters' addresses; this bounds the memory a unit reporting made-up
    // addresses can take between two blocks.
    static constexpr size_t kMaxAddresses = size_t (1) << 20;
    // Room made by the constructor, so that reports arriving while the unit
    // loads (before the parameter count is known) usually need no growth.
    static constexpr size_t kInitialAddresses = 64;

    PendingParameterChanges ();
    PendingParameterChanges (const PendingParameterChanges&) = delete;
    PendingParameterChanges& operator= (const PendingParameterChanges&) = delete;

    // Sets the value for the address, adding the address when it is new; may
    // allocate to grow. False when the report had to be dropped: the table is
    // at kMaxAddresses, or memory ran out (the table is then unchanged).
    // A new value also replaces the entry's stamp.
    bool record (uint64_t address, float value, uint64_t stamp = 0) noexcept;
    // The same without ever growing: false, with the table unchanged, when
    // the address is new and the table is at its capacity. Safe on the
    // processing thread once reserve () has made room.
    bool recordWithinCapacity (uint64_t address, float value, uint64_t stamp = 0) noexcept;

    // Whether the table holds an entry for the address; no allocation.
    bool contains (uint64_t address) const noexcept;

    // Makes room for `addresses` distinct addresses (up to kMaxAddresses)
    // without further allocation. False when memory ran out.
    bool reserve (size_t addresses) noexcept;

    // Exchanges the contents and storage of the two tables; constant time,
    // no allocation.
    void swap (PendingParameterChanges& other) noexcept;

    // Forgets every entry, keeping the storage; no allocation, no freeing.
    void clear () noexcept;

    size_t size () const noexcept { return count; }
    bool empty () const noexcept { return count == 0; }
    // Distinct addresses the table holds before it has to grow.
    size_t capacity () const noexcept { return entryCapacity; }

    // Calls visit (address, value) for every entry, in first-arrival order.
    template <class Visitor>
    void forEach (Visitor&& visit) const
    {
        for (size_t i = 0; i < count; ++i)
            visit (entries[i].address, entries[i].value);
    }
    // The same with the stamp: visit (address, value, stamp).
    template <class Visitor>
    void forEachStamped (Visitor&& visit) const
    {
        for (size_t i = 0; i < count; ++i)
            visit (entries[i].address, entries[i].value, entries[i].stamp);
    }

private:
    struct Entry
    {
        uint64_t address;
        uint64_t stamp;
        float value;
        uint32_t slot; // where the entry's index sits in `slots`
    };

    static constexpr uint32_t kEmptySlot = UINT32_MAX;

    size_t slotFor (uint64_t address) const noexcept;
    bool growTo (size_t addresses) noexcept;
    bool insert (uint64_t address, float value, uint64_t stamp, bool mayGrow) noexcept;

    std::unique_ptr<uint32_t[]> slots; // kEmptySlot or an index into entries
    std::unique_ptr<Entry[]> entries;
    size_t slotMask {0};      // slot count - 1
    unsigned hashShift {64};  // 64 - log2 (slot count)
    size_t entryCapacity {0}; // half the slot count
    size_t count {0};
};

} // namespace Pelmora
