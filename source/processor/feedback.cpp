// The unit's own parameter changes, back to the host.
//
// The unit reports on threads of its choosing; onUnitParameterChanged
// records the latest value per address under pendingMutex (called under the
// hosted unit's listenerMutex, so the lock order is always listenerMutex,
// then pendingMutex). Once per rendered block the processing thread takes the
// whole table by exchanging it, under the lock, with the emptied table of the
// previous flush, and writes one point per address after the lock is gone.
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
    if (pendingParameterChanges.record (address, value))
        reportsPending.store (true, std::memory_order_relaxed);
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
        drainedParameterChanges.forEach ([&] (uint64_t address, float value) {
            const auto range = parameterRanges.find (address);
            if (range == parameterRanges.end () || hostSetSinceFlush.contains (address))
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
