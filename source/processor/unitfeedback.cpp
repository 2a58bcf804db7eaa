/*
 * Collects the unit's value reports in a table under a mutex and passes them to the host as output
 * parameter points. record fills the waiting table and raises a flag; flush sees the flag,
 * exchanges the table and writes the points after unlocking. reserve must not overlap flush, which
 * walks its drained table without the lock.
 */
#include "processor/unitfeedback.h"

#include "processor/blocktranslator.h"
#include "processor/parametermap.h"

namespace Pelmora {

using namespace Steinberg;

namespace {

constexpr int32 kFeedbackSampleOffset = 0;

} // namespace

void UnitFeedback::record (uint64_t address, float value) noexcept
{
    std::lock_guard<std::mutex> lock (pendingMutex);
    // The new number is stored only once the table has taken the report, so a refused report uses
    // up no number.
    const uint64_t report = reportCount.load (std::memory_order_relaxed) + 1;
    if (!pending.record (address, value, report))
        return;
    reportCount.store (report, std::memory_order_release);
    reportsPending.store (true, std::memory_order_release);
}

void UnitFeedback::reserve (size_t parameterCount)
{
    std::lock_guard<std::mutex> lock (pendingMutex);
    pending.reserve (parameterCount);
    drained.reserve (parameterCount);
}

void UnitFeedback::dropReportsOfShownValues (const std::unordered_map<uint64_t, float>& shown)
{
    // Made before the lock, so that the reporting side never waits for an
    // allocation.
    PendingParameterChanges kept;
    if (!kept.reserve (shown.size ()))
        return;
    std::lock_guard<std::mutex> lock (pendingMutex);
    bool complete = true;
    // A waiting 0.5 goes when 0.5 is shown, and a waiting 0.7 stays with its old number, which
    // flush still compares with the host's marks.
    pending.forEachStamped ([&] (uint64_t address, float value, uint64_t report) {
        const auto entry = shown.find (address);
        if (entry == shown.end () || entry->second != value)
            complete = kept.recordWithinCapacity (address, value, report) && complete;
    });
    // Should the waiting reports not fit (a unit reporting more addresses
    // than it has parameters), they all stay.
    if (!complete)
        return;
    pending.swap (kept);
    reportsPending.store (!pending.empty (), std::memory_order_release);
}

void UnitFeedback::flush (Vst::IParameterChanges* outputChanges, const ParameterMap& map, const BlockTranslator& marks)
{
    if (!outputChanges || !reportsPending.load (std::memory_order_acquire))
        return;
    {
        std::unique_lock<std::mutex> lock (pendingMutex, std::try_to_lock);
        if (!lock.owns_lock ())
            return;
        pending.swap (drained);
        // Lowered under the lock: done later, it could erase the flag of a report recorded just
        // after the exchange.
        reportsPending.store (false, std::memory_order_relaxed);
    }

    drained.forEachStamped ([&] (uint64_t address, float value, uint64_t report) {
        const uint32_t entry = map.indexOf (address);
        if (entry == ParameterMap::kNoEntry || marks.hostSetSince (entry, report))
            return;
        const Vst::ParamValue normalized = unitToNormalized (value, map[entry].conversion);
        int32 index = 0;
        if (Vst::IParamValueQueue* queue = outputChanges->addParameterData (Vst::ParamID (address), index))
            queue->addPoint (kFeedbackSampleOffset, normalized, index);
    });
    // The next exchange makes this table the waiting one, so leftovers would be sent twice.
    drained.clear ();
}

} // namespace Pelmora
