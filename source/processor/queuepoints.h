// The host's parameter queues and their points, as the processing call
// forwards them: each queue to the unit-parameter or controller side by its
// ID, and its points all in order, or only the last one the queue can give
// (the value the parameter ends the block with). Queues and points the host
// cannot give are skipped.
#pragma once

#include "processor/controllerparameters.h"
#include "processor/parameterlookup.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace Pelmora {

// Calls send (sampleOffset, value) for at most `limit` of the queue's
// pointCount points, in order, or for its last readable point only; answers
// how many it sent. No allocation.
template <class Send>
Steinberg::int32 forEachPointOf (Steinberg::Vst::IParamValueQueue& queue, Steinberg::int32 pointCount,
                                 bool lastPointOnly, Steinberg::int32 limit, Send&& send)
{
    using namespace Steinberg;
    int32 sent = 0;
    if (lastPointOnly)
    {
        for (int32 point = pointCount - 1; point >= 0 && limit > 0; --point)
        {
            int32 sampleOffset = 0;
            Vst::ParamValue value = 0.0;
            if (queue.getPoint (point, sampleOffset, value) != kResultOk)
                continue;
            send (sampleOffset, value);
            return 1;
        }
        return 0;
    }
    for (int32 point = 0; point < pointCount && sent < limit; ++point)
    {
        int32 sampleOffset = 0;
        Vst::ParamValue value = 0.0;
        if (queue.getPoint (point, sampleOffset, value) != kResultOk)
            continue;
        send (sampleOffset, value);
        ++sent;
    }
    return sent;
}

// Calls onUnitParameter (queue, id, range, queuesAfter) for every queue whose
// ID is a unit parameter's address, onController (queue, id, queuesAfter) for
// the controller parameters' IDs; other queues are left out. queuesAfter:
// how many queues of the list come after this one. No allocation.
template <class OnUnitParameter, class OnController>
void forEachQueueOf (Steinberg::Vst::IParameterChanges& changes, const ParameterLookup& ranges,
                     OnUnitParameter&& onUnitParameter, OnController&& onController)
{
    using namespace Steinberg;
    const int32 queueCount = changes.getParameterCount ();
    for (int32 index = 0; index < queueCount; ++index)
    {
        Vst::IParamValueQueue* queue = changes.getParameterData (index);
        if (!queue)
            continue;
        const Vst::ParamID id = queue->getParameterId ();
        const int32 queuesAfter = queueCount - index - 1;
        if (const ParameterRange* range = ranges.find (uint64_t (id)))
            onUnitParameter (*queue, id, *range, queuesAfter);
        else if (isControllerParameterId (id))
            onController (*queue, id, queuesAfter);
    }
}

} // namespace Pelmora
