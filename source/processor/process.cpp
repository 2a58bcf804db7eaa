// The processing call: the block's parameter changes and note events go to
// the unit, the unit renders straight into the host's output bus, and the
// unit's own parameter changes go back to the host.
//
// Time bases: a unit-parameter point is scheduled at the unit's running
// sample time plus its offset (HostedUnit::scheduleParameter adds the time);
// a MIDI message, from a note event or a controller parameter, with the bare
// sample offset, which the hosted unit hands on as an offset into the coming
// block.
// All messages from parameter changes are scheduled before the notes.
//
// Nothing here allocates, locks (apart from the feedback exchange), logs or
// sends platform messages; the unit's blocks were cached at activation.

#include "processor/controllerparameters.h"
#include "processor/midimessages.h"
#include "processor/outputguard.h"
#include "processor/processor.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace Pelmora {

using namespace Steinberg;

namespace {

// The unit renders the one stereo output bus: left and right.
constexpr int32 kOutputChannelCount = 2;

// The first output bus, when it has the stereo channels the unit renders into.
float** stereoOutputChannels (const Vst::ProcessData& data)
{
    if (data.numOutputs <= 0 || !data.outputs)
        return nullptr;
    const Vst::AudioBusBuffers& bus = data.outputs[0];
    if (bus.numChannels < kOutputChannelCount || !bus.channelBuffers32)
        return nullptr;
    for (int32 channel = 0; channel < kOutputChannelCount; ++channel)
        if (!bus.channelBuffers32[channel])
            return nullptr;
    return bus.channelBuffers32;
}

// Channels beyond the stereo pair (a host that ignored the arrangement) get
// silence rather than what they held.
void silenceExtraOutputChannels (const Vst::AudioBusBuffers& bus, int32 frames)
{
    for (int32 channel = kOutputChannelCount; channel < bus.numChannels; ++channel)
        if (float* samples = bus.channelBuffers32[channel])
            silenceChannels (&samples, 1, frames);
}

} // namespace

tresult PLUGIN_API AUv3VST3Processor::process (Vst::ProcessData& data)
{
    // Without a unit there is nothing to forward or render; a host is never
    // refused.
    if (!loaded)
        return kResultOk;

    applyInputParameterChanges (data.inputParameterChanges);
    translateInputEvents (data.inputEvents);

    // A call without samples still delivers its changes and notes; the
    // unit's reports wait for a call that renders.
    if (data.numSamples <= 0 || data.numOutputs <= 0)
        return kResultOk;
    // An output bus without its two channels gets nothing, and the block
    // does not count as rendered.
    float** outputs = stereoOutputChannels (data);
    if (!outputs)
        return kResultOk;

    renderIntoOutputs (data, outputs);
    flushOutputParameterChanges (data.outputParameterChanges);
    return kResultOk;
}

void AUv3VST3Processor::renderIntoOutputs (Vst::ProcessData& data, float** outputs)
{
    const int32 frames = data.numSamples;

    int32 inputChannelCount = 0;
    float** inputs = nullptr;
    if (data.numInputs > 0 && data.inputs && data.inputs[0].numChannels > 0)
    {
        inputChannelCount = data.inputs[0].numChannels;
        inputs = data.inputs[0].channelBuffers32;
    }

    const bool rendered = hostedUnit.render (inputs, inputChannelCount, outputs, kOutputChannelCount, frames);
    // A block the unit did not render, or rendered with samples that are not
    // numbers, is silence rather than what the buffers held.
    if (!rendered || !samplesAreFinite (outputs, kOutputChannelCount, frames))
        silenceChannels (outputs, kOutputChannelCount, frames);
    silenceExtraOutputChannels (data.outputs[0], frames);
}

void AUv3VST3Processor::applyInputParameterChanges (Vst::IParameterChanges* changes)
{
    if (!changes)
        return;
    const int32 queueCount = changes->getParameterCount ();
    for (int32 index = 0; index < queueCount; ++index)
    {
        Vst::IParamValueQueue* queue = changes->getParameterData (index);
        if (!queue)
            continue;
        const Vst::ParamID id = queue->getParameterId ();
        const auto range = parameterRanges.find (uint64_t (id));
        if (range != parameterRanges.end ())
        {
            const int32 pointCount = queue->getPointCount ();
            for (int32 point = 0; point < pointCount; ++point)
            {
                int32 sampleOffset = 0;
                Vst::ParamValue value = 0.0;
                if (queue->getPoint (point, sampleOffset, value) != kResultOk)
                    continue;
                hostedUnit.scheduleParameter (uint64_t (id), sampleOffset, normalizedToUnit (id, value, range->second));
            }
        }
        else if (isControllerParameterId (id))
        {
            sendControllerParameterAsMidi (*queue, id);
        }
    }
}

void AUv3VST3Processor::sendControllerParameterAsMidi (Vst::IParamValueQueue& queue, Vst::ParamID id)
{
    const int32 pointCount = queue.getPointCount ();
    for (int32 point = 0; point < pointCount; ++point)
    {
        int32 sampleOffset = 0;
        Vst::ParamValue value = 0.0;
        if (queue.getPoint (point, sampleOffset, value) != kResultOk)
            continue;
        MidiMessage message;
        if (makeControlChangeMessage (id, value, message))
            hostedUnit.scheduleMIDI (message.bytes, kMidiMessageLength, double (sampleOffset));
    }
}

void AUv3VST3Processor::translateInputEvents (Vst::IEventList* events)
{
    if (!events)
        return;
    const int32 eventCount = events->getEventCount ();
    for (int32 index = 0; index < eventCount; ++index)
    {
        Vst::Event event {};
        if (events->getEvent (index, event) != kResultOk)
            continue;
        MidiMessage message;
        bool made = false;
        switch (event.type)
        {
            case Vst::Event::kNoteOnEvent:
                made = makeNoteMessage (kNoteOnStatus, event.noteOn.channel, event.noteOn.pitch,
                                        event.noteOn.velocity, message);
                break;
            case Vst::Event::kNoteOffEvent:
                made = makeNoteMessage (kNoteOffStatus, event.noteOff.channel, event.noteOff.pitch,
                                        event.noteOff.velocity, message);
                break;
            default: // polyphonic pressure, note expression and the rest
                break;
        }
        if (made)
            hostedUnit.scheduleMIDI (message.bytes, kMidiMessageLength, double (event.sampleOffset));
    }
}

} // namespace Pelmora
