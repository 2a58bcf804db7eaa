// Calls that render nothing (no samples, or no usable output bus): hosts
// send them while the transport stands still, and their parameter points
// would otherwise pile up in the unit's event queue, which only a render
// drains, until it is full and drops the newest events, notes included.
//
// Such a call's points are coalesced instead: the latest value per
// parameter (a queue's last point) waits in a table sized when the
// parameters are built, and reaches the unit at frame 0 of the next block
// that renders, before that block's own points. A call that also carries
// notes first hands the waiting values to the unit, then its notes (at the
// start of the coming block), so a note still follows the values the host
// set before it. Without render resources nothing waits: values take effect
// at once, as in any block.
//
// Processing thread only (and setActive, which never runs beside process);
// nothing allocates.

#include "processor/controllerparameters.h"
#include "processor/midimessages.h"
#include "processor/processor.h"
#include "processor/queuepoints.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <limits>

namespace Pelmora {

using namespace Steinberg;

namespace {

constexpr int32 kDeferredOffset = 0;
constexpr int32 kNoFrames = 0;

} // namespace

void AUv3VST3Processor::holdForNextRender (Vst::ProcessData& data)
{
    if (!hostedUnit.hasRenderResources ())
    {
        applyInputParameterChanges (data.inputParameterChanges, kNoFrames, std::numeric_limits<int32>::max ());
        translateInputEvents (data.inputEvents, kNoFrames);
        return;
    }
    deferInputParameterChanges (data.inputParameterChanges);
    if (data.inputEvents && data.inputEvents->getEventCount () > 0)
    {
        eventsWaitingForRender += scheduleDeferredChanges ();
        eventsWaitingForRender += translateInputEvents (data.inputEvents, kNoFrames);
    }
}

void AUv3VST3Processor::deferInputParameterChanges (Vst::IParameterChanges* changes)
{
    if (!changes)
        return;
    forEachQueueOf (
        *changes, parameterLookup,
        [&] (Vst::IParamValueQueue& queue, Vst::ParamID id, const ParameterRange& range, int32) {
            markHostValue (uint64_t (id));
            forEachPointOf (queue, queue.getPointCount (), true, 1, [&] (int32, Vst::ParamValue value) {
                const float unitValue = normalizedToUnit (id, value, range);
                // The table holds every unit parameter; should it be full
                // anyway, the value goes to the unit now.
                if (!deferredUnitValues.recordWithinCapacity (uint64_t (id), unitValue))
                {
                    hostedUnit.scheduleParameter (uint64_t (id), kDeferredOffset, unitValue);
                    ++eventsWaitingForRender;
                }
            });
        },
        [&] (Vst::IParamValueQueue& queue, Vst::ParamID id, int32) {
            forEachPointOf (queue, queue.getPointCount (), true, 1, [&] (int32, Vst::ParamValue value) {
                MidiMessage message;
                if (!makeControlChangeMessage (id, value, message))
                    return;
                controllerValues.accepted (controllerParameterIndex (id), message.bytes[2]);
                // Unpublished controller IDs beyond the table's room go now.
                if (!deferredControllerValues.recordWithinCapacity (id, float (message.bytes[2])))
                {
                    sendControlChange (message, kDeferredOffset);
                    ++eventsWaitingForRender;
                }
            });
        });
}

int32 AUv3VST3Processor::scheduleDeferredChanges ()
{
    const int32 scheduled = int32 (deferredUnitValues.size () + deferredControllerValues.size ());
    if (scheduled == 0)
        return 0;
    deferredUnitValues.forEach ([&] (uint64_t address, float value) {
        hostedUnit.scheduleParameter (address, kDeferredOffset, value);
    });
    deferredControllerValues.forEach ([&] (uint64_t id, float dataByte) {
        MidiMessage message;
        if (makeControlChangeMessageOfByte (Vst::ParamID (id), uint8_t (dataByte), message))
            sendControlChange (message, kDeferredOffset);
    });
    deferredUnitValues.clear ();
    deferredControllerValues.clear ();
    return scheduled;
}

} // namespace Pelmora
