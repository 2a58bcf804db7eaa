// The unit's own parameter changes, back to the host.
//
// The unit reports on threads of its choosing; onUnitParameterChanged
// records the latest value per address, numbered, under pendingMutex
// (called under the hosted unit's listenerMutex, so the lock order is always
// listenerMutex, then pendingMutex). A rendered block with an output list
// takes the whole table by exchanging it with the emptied table of the
// previous flush, and writes one point per published address after the lock
// is gone. The processing thread never waits for the lock: with nothing
// pending it does no work at all, and when the reporting side holds the
// lock the reports go with a later block, none lost.
//
// The host's value wins over the unit's older reports: a report whose
// number is not above the count at which the host last set that parameter
// (BlockTranslator::hostSetSince) was made before the host's value arrived,
// and is dropped. Newer reports, the user turning the unit's own knob,
// reach the host.
//
// The processing thread neither allocates nor frees: the exchange trades
// storage pointers, and the drained table is emptied in place. Both tables
// are sized for all of the unit's parameters when they are built; only a
// unit that reports more addresses than it has parameters makes the
// reporting side grow a table, while it holds the lock.

#include "processor/controllerparameters.h"
#include "processor/processor.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace Pelmora {

using namespace Steinberg;

namespace {

constexpr int32 kFeedbackSampleOffset = 0;

} // namespace

void AUv3VST3Processor::onUnitParameterChanged (uint64_t address, float value)
{
    std::lock_guard<std::mutex> lock (pendingMutex);
    const uint64_t report = unitReportCount.load (std::memory_order_relaxed) + 1;
    // A report the table cannot take (no memory, absurdly many addresses) is
    // dropped; the unit's thread must not see an exception.
    if (!pendingParameterChanges.record (address, value, report))
        return;
    unitReportCount.store (report, std::memory_order_release);
    reportsPending.store (true, std::memory_order_release);
}

void AUv3VST3Processor::reservePendingParameterChanges (size_t parameterCount)
{
    std::lock_guard<std::mutex> lock (pendingMutex);
    pendingParameterChanges.reserve (parameterCount);
    drainedParameterChanges.reserve (parameterCount);
}

void AUv3VST3Processor::flushUnitReports (Vst::IParameterChanges* outputChanges)
{
    // Without a list to write to, the reports wait for the next block.
    if (!outputChanges || !reportsPending.load (std::memory_order_acquire))
        return;
    {
        std::unique_lock<std::mutex> lock (pendingMutex, std::try_to_lock);
        if (!lock.owns_lock ())
            return;
        pendingParameterChanges.swap (drainedParameterChanges);
        reportsPending.store (false, std::memory_order_relaxed);
    }

    drainedParameterChanges.forEach ([&] (uint64_t address, float value, uint64_t report) {
        const uint32_t entry = parameterMap.indexOf (address);
        if (entry == ParameterMap::kNoEntry || translator.hostSetSince (entry, report))
            return;
        const Vst::ParamValue normalized = unitToNormalized (value, parameterMap[entry].conversion);
        int32 index = 0;
        if (Vst::IParamValueQueue* queue = outputChanges->addParameterData (Vst::ParamID (address), index))
            queue->addPoint (kFeedbackSampleOffset, normalized, index);
    });
    drainedParameterChanges.clear ();
}

} // namespace Pelmora
