// The processing call: the block's parameter changes and note events go to
// the unit, the unit renders straight into the host's output bus, and the
// unit's own parameter changes go back to the host.
//
// Time base: every event, a unit-parameter point as well as a MIDI message
// (from a note event or a controller parameter), goes to the unit at the
// render time stamp's sample time plus its offset (HostedUnit adds the time),
// so it lands exactly in a block of any size.
// Offsets are clamped into the block: below 0 to its first frame, at or past
// numSamples to its last; an event the unit would hold for a later block
// would wait there, and fill its event queue, until deactivation.
// All messages from parameter changes are scheduled before the notes; the
// unit keeps the scheduling order among events of one frame.
//
// Events per render: a unit takes a bounded number of events for one render
// (kUnitEventsPerRender; the platform's scheduler keeps the oldest when
// full). The block's events, and whatever calls without samples left
// waiting, are counted first: notes are never what is left out. The queues
// then share what remains, in the host's order: a queue sends all its points
// while they fit with room left for one point of every queue after it, and
// otherwise only its last point (the value the parameter ends the block
// with, at its own offset). Only a block with more queues than room, which
// takes more parameters than any unit has, leaves the queues beyond the room
// out.
//
// Calls without samples: see deferredchanges.cpp. Controller values a state
// restored join the values waiting from such calls (controllerdelivery.cpp).
//
// Nothing here allocates, locks (apart from the feedback exchange), logs or
// sends platform messages; the unit's blocks were cached at activation.

#include "common/hostmisbehaviour.h"
#include "processor/controllerparameters.h"
#include "processor/midimessages.h"
#include "processor/outputguard.h"
#include "processor/processor.h"
#include "processor/queuepoints.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <algorithm>

namespace Pelmora {

using namespace Steinberg;

namespace {

// The unit renders the one stereo output bus: left and right.
constexpr int32 kOutputChannelCount = 2;

// The events a unit takes for one render: the platform's render-event queue
// holds this many, which is also the common render-cycle limit of units.
constexpr int32 kUnitEventsPerRender = 4096;

// The offset clamped into a block of `frames` frames (0 for a block without
// frames).
int32 offsetInBlock (int32 sampleOffset, int32 frames)
{
    if (frames > 0 && (sampleOffset < 0 || sampleOffset >= frames))
        reportHostMisbehaviour ("an event or parameter point with a sampleOffset outside its block");
    if (sampleOffset <= 0 || frames <= 0)
        return 0;
    return sampleOffset < frames ? sampleOffset : frames - 1;
}

int32 eventCountOf (Vst::IEventList* events)
{
    return events ? std::max (events->getEventCount (), 0) : 0;
}

// Reports a point's normalized value outside 0 ... 1 (NaN included); the
// conversions then clamp it.
void checkNormalizedValue (Vst::ParamValue value)
{
    if (!(value >= 0.0 && value <= 1.0))
        reportHostMisbehaviour ("a parameter point with a normalized value outside 0 ... 1");
}

// Reports a note event's pitch outside 0 ... 127 (the note is dropped) or
// velocity outside 0 ... 1 (it is clamped).
void checkNoteFields (int16 pitch, float velocity)
{
    if (pitch < 0 || pitch > 127)
        reportHostMisbehaviour ("a note event with a pitch outside 0 ... 127");
    if (!(velocity >= 0.f && velocity <= 1.f))
        reportHostMisbehaviour ("a note event with a velocity outside 0 ... 1");
}

// Whether a queue's points fit into the room, leaving one event for each of
// the queues after it.
bool allPointsFit (int32 pointCount, int32 room, int32 queuesAfter)
{
    return int64 (pointCount) + queuesAfter <= room;
}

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
    if (!active.load (std::memory_order_relaxed))
        reportHostMisbehaviour ("process while inactive (outside setActive (true) ... setActive (false))");
    if (data.numSamples < 0)
        reportHostMisbehaviour ("process with a negative numSamples");

    // Without a unit there is nothing to forward or render; a host is never
    // refused.
    if (!loaded)
        return kResultOk;
    takeRestoredControllerValues ();

    // A call without samples, or with an output bus without its two
    // channels, renders nothing: its changes and notes wait for the next
    // call that renders, and so do the unit's reports.
    float** outputs = data.numSamples > 0 ? stereoOutputChannels (data) : nullptr;
    if (data.numSamples > 0 && !outputs)
        reportHostMisbehaviour ("process with samples but without the stereo output bus's channel buffers");
    if (!outputs)
    {
        holdForNextRender (data);
        return kResultOk;
    }

    const int32 frames = data.numSamples;
    int32 eventBudget = kUnitEventsPerRender - eventsWaitingForRender;
    eventBudget -= scheduleDeferredChanges ();
    eventBudget -= eventCountOf (data.inputEvents);
    applyInputParameterChanges (data.inputParameterChanges, frames, eventBudget);
    translateInputEvents (data.inputEvents, frames);

    renderIntoOutputs (data, outputs);
    eventsWaitingForRender = 0;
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

void AUv3VST3Processor::applyInputParameterChanges (Vst::IParameterChanges* changes, int32 frames, int32 eventBudget)
{
    if (!changes)
        return;
    int32 room = std::max (eventBudget, 0);
    forEachQueueOf (
        *changes, parameterLookup,
        [&] (Vst::IParamValueQueue& queue, Vst::ParamID id, const ParameterRange& range, int32 queuesAfter) {
            markHostValue (uint64_t (id));
            const int32 pointCount = queue.getPointCount ();
            const bool lastPointOnly = !allPointsFit (pointCount, room, queuesAfter);
            room -= forEachPointOf (queue, pointCount, lastPointOnly, room, [&] (int32 offset, Vst::ParamValue value) {
                checkNormalizedValue (value);
                hostedUnit.scheduleParameter (uint64_t (id), offsetInBlock (offset, frames),
                                              normalizedToUnit (id, value, range));
            });
        },
        [&] (Vst::IParamValueQueue& queue, Vst::ParamID id, int32 queuesAfter) {
            room -= sendControllerParameterAsMidi (queue, id, frames, room, queuesAfter);
        });
}

int32 AUv3VST3Processor::sendControllerParameterAsMidi (Vst::IParamValueQueue& queue, Vst::ParamID id, int32 frames,
                                                        int32 room, int32 queuesAfter)
{
    const int32 pointCount = queue.getPointCount ();
    const bool lastPointOnly = !allPointsFit (pointCount, room, queuesAfter);
    return forEachPointOf (queue, pointCount, lastPointOnly, room, [&] (int32 sampleOffset, Vst::ParamValue value) {
        checkNormalizedValue (value);
        MidiMessage message;
        if (makeControlChangeMessage (id, value, message))
            sendControlChange (message, offsetInBlock (sampleOffset, frames));
    });
}

int32 AUv3VST3Processor::translateInputEvents (Vst::IEventList* events, int32 frames)
{
    const int32 eventCount = eventCountOf (events);
    int32 scheduled = 0;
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
                checkNoteFields (event.noteOn.pitch, event.noteOn.velocity);
                made = makeNoteMessage (kNoteOnStatus, event.noteOn.channel, event.noteOn.pitch,
                                        event.noteOn.velocity, message);
                break;
            case Vst::Event::kNoteOffEvent:
                checkNoteFields (event.noteOff.pitch, event.noteOff.velocity);
                made = makeNoteMessage (kNoteOffStatus, event.noteOff.channel, event.noteOff.pitch,
                                        event.noteOff.velocity, message);
                break;
            default: // polyphonic pressure, note expression and the rest
                break;
        }
        if (!made)
            continue;
        hostedUnit.scheduleMIDI (message.bytes, kMidiMessageLength,
                                 double (offsetInBlock (event.sampleOffset, frames)));
        ++scheduled;
    }
    return scheduled;
}

} // namespace Pelmora
