// What a VST3 host sends for each MIDI event.
//
// Notes become note events. Control changes, channel pressure and pitch
// bend become parameter changes on the parameter that the plug-in's
// IMidiMapping names for (channel, controller), with a normalized value.
// Polyphonic pressure, and controllers the mapping does not claim, send
// nothing.
//
// Normalization, chosen so that each value arrives at the plug-in's unit
// unchanged:
// - control change and channel pressure: value / 127, so 0 → 0.0, 64 →
//   0.5039..., 127 → 1.0; the plug-in's controller parameters turn it back
//   with round(n × 127).
// - pitch bend: value / 16383, so 0 → 0.0, 8192 → 0.500030518...,
//   16383 → 1.0. The plug-in multiplies values on its pitch-bend addresses by
//   16383/16384 before spreading them over the unit's 0..16384 range, so
//   every 14-bit value v arrives there as exactly v (centre 8192 as 8192.0).
//   value / 16384 would make 16383 arrive as 16382.0.
// - note velocity: v / 127 in float; the plug-in's truncating conversion
//   trunc(velocity × 127), in float, gives back exactly v for every v in
//   0..127 (the tests check all of them).
#pragma once

#include "rendersupport/midievent.h"

#include <cstdint>
#include <functional>

namespace Pelmora::render {

// VST3 controller numbers (Steinberg::Vst::ControllerNumbers) for the two
// messages that are not control changes.
constexpr int16_t kControllerAfterTouch = 128; // kAfterTouch: channel pressure
constexpr int16_t kControllerPitchBend = 129;  // kPitchBend

// Answers which parameter drives a controller of a channel; true with
// paramId set when there is one. The tool backs it with
// IMidiMapping::getMidiControllerAssignment on event bus 0.
using MidiMappingLookup = std::function<bool (int16_t channel, int16_t controller, uint32_t& paramId)>;

enum class HostMessageKind : uint8_t
{
    none,
    noteOn,
    noteOff,
    parameterChange,
};

struct HostMessage
{
    HostMessageKind kind = HostMessageKind::none;
    int16_t channel = 0;          // notes: the event's channel 0..15
    int16_t pitch = 0;            // notes: 0..127
    float velocity = 0.0f;        // notes: 0..1
    uint32_t paramId = 0;         // parameter changes
    double normalizedValue = 0.0; // parameter changes: 0..1
};

// The VST3 controller number of a control change, pressure or pitch-bend
// event (0..127, kControllerAfterTouch, kControllerPitchBend); -1 otherwise.
int16_t vstControllerNumber (const MidiEvent& event);

double normalizedControllerValue (uint16_t value); // value / 127, clamped to 0..1
double normalizedPitchBend (uint16_t value);       // value / 16383, clamped to 0..1
float noteVelocity (uint16_t value);               // see above, clamped to 0..1

// The message for one event; kind none when nothing is sent. lookup is
// called only for controller events; an empty lookup maps nothing.
HostMessage toHostMessage (const MidiEvent& event, const MidiMappingLookup& lookup);

} // namespace Pelmora::render
