/*
 * Files each event a render receives into the next slot of a fixed array, without allocating.
 */
#include "renderrecording.h"

#include <algorithm>

namespace Pelmora::FakeUnits {

using namespace platform;

void RenderRecording::addEvent (RecordedRender* render, const AURenderEvent& event) noexcept
{
    // The render is null once beginRender has run out of slots; its events still count towards the
    // total.
    if (render)
        ++render->eventCount;
    const size_t index = eventTotal++;
    if (index >= kMaxEvents)
        return;
    RecordedEvent& recorded = events[index];
    // Slots are reused after clear, so fields this event type does not set must not keep old
    // values.
    recorded = RecordedEvent {};
    recorded.type = event.head.eventType;
    recorded.sampleTime = event.head.eventSampleTime;
    switch (event.head.eventType)
    {
        case AURenderEventParameter:
        case AURenderEventParameterRamp:
            recorded.address = event.parameter.parameterAddress;
            recorded.value = event.parameter.value;
            recorded.rampDuration = event.parameter.rampDurationSampleFrames;
            break;
        case AURenderEventMIDI:
        case AURenderEventMIDISysEx:
            recorded.cable = event.MIDI.cable;
            recorded.length = event.MIDI.length;
            // Keeps at most three bytes while length stays the full one: a 10-byte SysEx records
            // length 10 and its first 3 bytes.
            std::copy_n (event.MIDI.data, std::min<size_t> (event.MIDI.length, recorded.bytes.size ()),
                         recorded.bytes.begin ());
            break;
    }
}

} // namespace Pelmora::FakeUnits
