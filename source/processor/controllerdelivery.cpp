// The controller parameters' values on their way to the unit: every control
// change the processor sends goes through sendControlChange, which also
// keeps what the unit was told (controllervalues.h), and the values a state
// restored join the values waiting from calls without samples, so that they
// reach the unit at the start of the next block that renders, before that
// block's own events.
//
// Processing thread only; nothing allocates.

#include "processor/controllerparameters.h"
#include "processor/midimessages.h"
#include "processor/processor.h"

namespace Pelmora {

using namespace Steinberg;

namespace {

constexpr uint8_t kChannelBits = 0x0F;

int32_t controllerIndexOf (const MidiMessage& message)
{
    return controllerParameterIndex (controllerParameterId (message.bytes[0] & kChannelBits, message.bytes[1]));
}

} // namespace

void AUv3VST3Processor::sendControlChange (const MidiMessage& message, int32 sampleOffset)
{
    hostedUnit.scheduleMIDI (message.bytes, kMidiMessageLength, double (sampleOffset));
    // Without render resources the unit takes no MIDI: it was told nothing,
    // but the value is still the host's.
    if (hostedUnit.hasRenderResources ())
        controllerValues.sent (controllerIndexOf (message), message.bytes[2]);
    else
        controllerValues.accepted (controllerIndexOf (message), message.bytes[2]);
}

void AUv3VST3Processor::takeRestoredControllerValues ()
{
    // Restored values wait for a unit that can take them.
    if (!hostedUnit.hasRenderResources ())
        return;
    controllerValues.takeRestored ([this] (int32_t index, uint8_t value, bool unitHasIt) {
        const Vst::ParamID id = controllerParameterIdAt (index);
        if (unitHasIt && !deferredControllerValues.contains (id))
            return;
        // A value the table cannot hold (it holds them all) goes now.
        if (deferredControllerValues.recordWithinCapacity (id, float (value)))
            return;
        MidiMessage message;
        if (makeControlChangeMessageOfByte (id, value, message))
        {
            sendControlChange (message, 0);
            ++eventsWaitingForRender;
        }
    });
}

} // namespace Pelmora
