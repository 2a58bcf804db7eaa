// The three-byte MIDI 1.0 messages the processor hands to the unit: note-on
// and note-off from the host's note events, control change from the points
// of the controller parameters.
//
// Every data byte stays within 0 ... 127. Velocities are clamped to 0 ... 1
// and then truncated (velocity * 127 in 32-bit float), so 0.5 gives 63 and a
// velocity below 1/127 a note-on with velocity 0; controller values are
// clamped and rounded (value * 127 + 0.5 in 64-bit). A pitch outside
// 0 ... 127, or a controller number above 127, makes no message at all.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

#include <cstdint>

namespace Pelmora {

constexpr int32_t kMidiMessageLength = 3;

struct MidiMessage
{
    uint8_t bytes[kMidiMessageLength] {};
};

constexpr uint8_t kNoteOffStatus = 0x80;
constexpr uint8_t kNoteOnStatus = 0x90;
constexpr uint8_t kControlChangeStatus = 0xB0;

uint8_t velocityByte (float velocity);
uint8_t controllerValueByte (double normalized);

// status: kNoteOnStatus or kNoteOffStatus. The channel is taken modulo 16.
bool makeNoteMessage (uint8_t status, int16_t channel, int16_t pitch, float velocity, MidiMessage& message);

// A control change for a controller-parameter ID: the channel from bits 8 to
// 11, the controller number from bits 0 to 7.
bool makeControlChangeMessage (Steinberg::Vst::ParamID id, double normalized, MidiMessage& message);

} // namespace Pelmora
