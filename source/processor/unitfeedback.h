// UnitFeedback: the unit's own parameter changes on their way to the host.
//
// The unit reports on threads of its choosing (record, called under the
// hosted unit's listener mutex, so the lock order is always that mutex,
// then this one's). A rendered block with an output list takes the whole
// table (flush) by exchanging it with the emptied table of the previous
// flush and writes one point per published address after the lock is
// gone. The processing thread never waits for the lock: with nothing
// pending it does no work at all, and while the reporting side holds the
// lock the reports go with a later block, none lost.
//
// The host's value wins over the unit's older reports: every report is
// numbered, and one whose number is not above the count at which the host
// last set that parameter (BlockTranslator::hostSetSince) was made before
// the host's value arrived; it is dropped. Newer reports, the user turning
// the unit's own knob, reach the host. See docs/architecture.md, "The
// unit's reports".
#pragma once

#include "processor/pendingparameterchanges.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace Pelmora {

class BlockTranslator;
class ParameterMap;

class UnitFeedback
{
public:
    // Any thread the unit reports on. A report the table cannot take (no
    // memory, absurdly many addresses) is dropped.
    void record (uint64_t address, float value) noexcept;

    // Controller thread: room for the unit's parameters, so that reports on
    // them never make a table grow.
    void reserve (size_t parameterCount);

    // How many reports the unit has made so far (the clock of the host's
    // marks); any thread.
    uint64_t reportsSoFar () const noexcept { return reportCount.load (std::memory_order_acquire); }

    // Controller thread, after a state restore: drops the waiting reports
    // whose value is the one given for their address (the value the
    // controller now shows): a restore is no edit of the user's.
    void dropReportsOfShownValues (const std::unordered_map<uint64_t, float>& shown);

    // Processing thread: the pending reports on published parameters that
    // the host has not set since, as points at offset 0 of `outputChanges`.
    // Without a list, or when the lock is taken, they wait.
    void flush (Steinberg::Vst::IParameterChanges* outputChanges, const ParameterMap& map,
                const BlockTranslator& marks);

private:
    std::mutex pendingMutex;
    PendingParameterChanges pending; // guarded by pendingMutex
    // Written under pendingMutex; read without it.
    std::atomic<uint64_t> reportCount {0};
    std::atomic<bool> reportsPending {false};
    // The table the last flush took out, emptied and kept with its storage
    // by the processing thread for the next exchange.
    PendingParameterChanges drained;
};

} // namespace Pelmora
