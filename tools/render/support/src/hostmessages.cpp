/*
 * Turns one MIDI event into the message a host hands a VST3 plug-in. Notes stay notes with a 0..1
 * velocity, while controllers, channel pressure and bend become normalized parameter changes. For
 * those, toHostMessage asks the caller's lookup which parameter the channel and controller number
 * drive. No state is kept between calls.
 */
#include "rendersupport/hostmessages.h"

#include <algorithm>

namespace Pelmora::render {

int16_t vstControllerNumber (const MidiEvent& event)
{
    switch (event.kind)
    {
        // The mask keeps the number within 0..127, clear of those VST3 gives pressure and bend
        // (128 and 129).
        case MidiEventKind::controlChange: return static_cast<int16_t> (event.data1 & 0x7F);
        case MidiEventKind::channelPressure: return kControllerAfterTouch;
        case MidiEventKind::pitchBend: return kControllerPitchBend;
        default: return -1;
    }
}

double normalizedControllerValue (uint16_t value)
{
    return std::min<double> (value, kMidiDataMaximum) / kMidiDataMaximum;
}

double normalizedPitchBend (uint16_t value)
{
    // Dividing by the maximum puts a 14-bit centre of 8192 at 8192 / 16383, a hair above 0.5.
    return std::min<double> (value, kPitchBendMaximum) / kPitchBendMaximum;
}

float noteVelocity (uint16_t value)
{
    return static_cast<float> (std::min<int> (value, kMidiDataMaximum)) / static_cast<float> (kMidiDataMaximum);
}

HostMessage toHostMessage (const MidiEvent& event, const MidiMappingLookup& lookup)
{
    HostMessage message;
    const auto channel = static_cast<int16_t> (event.channel & 0x0F);
    switch (event.kind)
    {
        case MidiEventKind::noteOn:
        case MidiEventKind::noteOff:
            message.kind = event.kind == MidiEventKind::noteOn ? HostMessageKind::noteOn : HostMessageKind::noteOff;
            message.channel = channel;
            message.pitch = static_cast<int16_t> (event.data1 & 0x7F);
            message.velocity = noteVelocity (event.value);
            return message;
        case MidiEventKind::controlChange:
        case MidiEventKind::channelPressure:
        case MidiEventKind::pitchBend:
        {
            uint32_t paramId = 0;
            // With an empty lookup or an unmapped controller, the message goes back as
            // constructed, its channel and paramId not filled in.
            if (!lookup || !lookup (channel, vstControllerNumber (event), paramId))
                return message;
            message.kind = HostMessageKind::parameterChange;
            message.channel = channel;
            message.paramId = paramId;
            message.normalizedValue = event.kind == MidiEventKind::pitchBend
                                          ? normalizedPitchBend (event.value)
                                          : normalizedControllerValue (event.value);
            return message;
        }
        case MidiEventKind::polyPressure:
        case MidiEventKind::programChange: return message;
    }
    return message;
}

} // namespace Pelmora::render
