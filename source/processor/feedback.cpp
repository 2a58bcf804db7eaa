// The unit's own parameter changes, back to the host.
//
// The unit reports on threads of its choosing; onUnitParameterChanged
// records the latest value per address under pendingMutex (called under the
// hosted unit's listenerMutex, so the lock order is always listenerMutex,
// then pendingMutex). Once per rendered block the processing thread takes the
// whole table by exchanging it, under the lock, with the emptied table of the
// previous flush, and writes one point per address after the lock is gone.
//
// The host's value wins over the unit's older reports: each report is
// numbered (its stamp) as it is recorded, and when the host sets a unit
// parameter while reports wait, the processing thread marks the parameter
// with the number of the latest report so far. The flush drops a report for
// a marked parameter only when its number is not above the mark: it was
// already waiting when the host's value arrived. A report that arrives later
// (the user turned the unit's own knob after the host moved it) passes,
// however many blocks without an output list came between. After a flush no
// report older than a mark waits any more, so the marks are cleared then.
//
// The processing thread neither allocates nor frees: the exchange trades
// storage pointers, and the drained table is emptied in place and kept for
// the next exchange. Both tables are sized for all of the unit's parameters
// when they are built; only a unit that reports more addresses than it has
// parameters makes the reporting side grow a table, while it holds the lock.

#include "processor/controllerparameters.h"
#include "processor/processor.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <iterator>

namespace Pelmora {

using namespace Steinberg;

namespace {

constexpr int32 kFeedbackSampleOffset = 0;

} // namespace

void AUv3VST3Processor::onUnitParameterChanged (uint64_t address, float value)
{
    std::lock_guard<std::mutex> lock (pendingMutex);
    // A report the table cannot take (no memory, absurdly many addresses) is
    // dropped; the unit's thread must not see an exception.
    const uint64_t stamp = latestReportStamp.load (std::memory_order_relaxed) + 1;
    if (pendingParameterChanges.record (address, value, stamp))
    {
        latestReportStamp.store (stamp, std::memory_order_release);
        reportsPending.store (true, std::memory_order_relaxed);
    }
}

void AUv3VST3Processor::markHostValue (uint64_t address)
{
    // Nothing waits, so every later report is newer than the host's value.
    if (!reportsPending.load (std::memory_order_relaxed))
        return;
    // The table holds every unit parameter: it never grows here.
    hostSetSinceFlush.recordWithinCapacity (address, 0.f, latestReportStamp.load (std::memory_order_acquire));
}

void AUv3VST3Processor::dropReportsOfShownValues (const std::unordered_map<uint64_t, float>& shown)
{
    // Made before the lock, so that the processing thread's exchange never
    // waits for an allocation.
    PendingParameterChanges kept;
    if (!kept.reserve (shown.size ()))
        return;
    std::lock_guard<std::mutex> lock (pendingMutex);
    bool complete = true;
    pendingParameterChanges.forEachStamped ([&] (uint64_t address, float value, uint64_t stamp) {
        const auto entry = shown.find (address);
        if (entry == shown.end () || entry->second != value)
            complete = kept.recordWithinCapacity (address, value, stamp) && complete;
    });
    // Should the waiting reports not fit (a unit reporting more addresses
    // than it has parameters), they all stay.
    if (complete)
        pendingParameterChanges.swap (kept);
}

void AUv3VST3Processor::reservePendingParameterChanges (size_t parameterCount)
{
    std::lock_guard<std::mutex> lock (pendingMutex);
    pendingParameterChanges.reserve (parameterCount);
    drainedParameterChanges.reserve (parameterCount);
    deferredUnitValues.reserve (parameterCount);
    hostSetSinceFlush.reserve (parameterCount);
    deferredControllerValues.reserve (size_t (kMidiChannelCount) * std::size (kControllerParameterTable));
}

void AUv3VST3Processor::flushOutputParameterChanges (Vst::IParameterChanges* outputChanges)
{
    // Without a list to write to, the changes wait for the next block.
    if (!outputChanges)
        return;

    {
        std::lock_guard<std::mutex> lock (pendingMutex);
        pendingParameterChanges.swap (drainedParameterChanges);
        reportsPending.store (false, std::memory_order_relaxed);
    }

    if (!parameterRanges.empty ())
    {
        drainedParameterChanges.forEachStamped ([&] (uint64_t address, float value, uint64_t stamp) {
            const auto range = parameterRanges.find (address);
            uint64_t hostMark = 0;
            if (range == parameterRanges.end () ||
                (hostSetSinceFlush.stampOf (address, hostMark) && stamp <= hostMark))
                return;
            const Vst::ParamValue normalized = unitToNormalized (address, value, range->second);
            int32 index = 0;
            if (Vst::IParamValueQueue* queue = outputChanges->addParameterData (Vst::ParamID (address), index))
                queue->addPoint (kFeedbackSampleOffset, normalized, index);
        });
    }
    drainedParameterChanges.clear ();
    hostSetSinceFlush.clear ();
}

} // namespace Pelmora
