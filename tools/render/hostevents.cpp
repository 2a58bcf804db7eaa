/*
 * Translates one block of scheduled MIDI events, or a set of parameter values, into the lists a
 * plug-in reads while processing. Each fill replaces the content of the one before, so the lists
 * must be consumed before the next fill. The counters of sent notes and points run on across
 * fills.
 */
#include "hostevents.h"

#include "rendersupport/mpemode.h"

#include <algorithm>

namespace Pelmora::render {

using namespace Steinberg;
using Pelmora::render::HostMessage;
using Pelmora::render::HostMessageKind;

namespace {

// The VST 3 value for a note without an identifier; note-offs are then matched by channel and
// pitch.
constexpr int32 kNoNoteId = -1;

} // namespace

// Both lists get room for at least one entry, even when zero is asked for.
HostEventLists::HostEventLists (size_t maxEventsPerBlock, int32 parameterQueues)
: eventList (static_cast<int32> (std::max<size_t> (maxEventsPerBlock, 1)))
, changes (std::max<int32> (parameterQueues, 1))
{
}

void HostEventLists::fill (const std::vector<Pelmora::render::ScheduledEvent>& block,
                           const Pelmora::render::MidiMappingLookup& lookup, int32_t blockFrames)
{
    eventList.clear ();
    changes.clearQueue ();
    // The last offset used on each channel; -1 lets the first controller sit at offset 0.
    std::array<int32_t, 16> lastParameterNumberOffset;
    lastParameterNumberOffset.fill (-1);
    for (const auto& scheduled : block)
    {
        const Pelmora::render::MidiEvent& event = *scheduled.event;
        const HostMessage message = Pelmora::render::toHostMessage (event, lookup);
        int32_t offset = scheduled.sampleOffset;
        if (message.kind == HostMessageKind::parameterChange &&
            event.kind == Pelmora::render::MidiEventKind::controlChange &&
            Pelmora::render::isParameterNumberController (event.data1))
        {
            int32_t& last = lastParameterNumberOffset[event.channel & 0x0F];
            // Three such controllers at offset 10 of a 64-frame block go to 10, 11 and 12. The
            // outer min keeps the offset from passing the last frame, 63.
            offset = std::min (std::max (offset, last + 1), std::max (blockFrames - 1, 0));
            last = offset;
        }
        switch (message.kind)
        {
            case HostMessageKind::noteOn:
            case HostMessageKind::noteOff: addNote (message, offset); break;
            case HostMessageKind::parameterChange: addParameterPoint (message, offset); break;
            case HostMessageKind::none: break;
        }
    }
}

// When an id occurs twice, the later value wins, since both points fall on offset 0.
void HostEventLists::fill (const std::vector<ParameterValue>& values)
{
    eventList.clear ();
    changes.clearQueue ();
    for (const ParameterValue& value : values)
    {
        HostMessage message;
        message.kind = HostMessageKind::parameterChange;
        message.paramId = value.id;
        message.normalizedValue = value.normalized;
        addParameterPoint (message, 0);
    }
}

void HostEventLists::addNote (const HostMessage& message, int32_t sampleOffset)
{
    Vst::Event event {};
    event.busIndex = kNoteEventBus;
    event.sampleOffset = sampleOffset;
    if (message.kind == HostMessageKind::noteOn)
    {
        event.type = Vst::Event::kNoteOnEvent;
        event.noteOn.channel = message.channel;
        event.noteOn.pitch = message.pitch;
        event.noteOn.velocity = message.velocity;
        event.noteOn.noteId = kNoNoteId;
    }
    else
    {
        event.type = Vst::Event::kNoteOffEvent;
        event.noteOff.channel = message.channel;
        event.noteOff.pitch = message.pitch;
        event.noteOff.velocity = message.velocity;
        event.noteOff.noteId = kNoNoteId;
    }
    // Only events the list accepted are counted.
    if (eventList.addEvent (event) == kResultOk)
        ++notesSent;
}

void HostEventLists::addParameterPoint (const HostMessage& message, int32_t sampleOffset)
{
    int32 queueIndex = 0;
    Vst::ParamID id = message.paramId;
    // Gives the queue the parameter already has in this block, or a new one. Without a queue the
    // point is dropped and not counted.
    Vst::IParamValueQueue* queue = changes.addParameterData (id, queueIndex);
    if (!queue)
        return;
    // A second value at the same offset replaces the first, as the later
    // MIDI message overrides the earlier one.
    int32 pointIndex = 0;
    if (queue->addPoint (sampleOffset, message.normalizedValue, pointIndex) == kResultOk)
        ++pointsSent;
}

} // namespace Pelmora::render
