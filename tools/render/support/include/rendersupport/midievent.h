// The channel events that pelmora-render plays, with their time in seconds.
//
// Both the MIDI file reader and the built-in demo phrase produce this form;
// the block scheduler and the host-message mapping consume it. Everything
// other than channel voice messages (meta events, system exclusive) is left
// out because a VST3 host has no way to hand it to the plug-in; program
// changes and polyphonic pressure are carried (to be counted) but not sent.
#pragma once

#include <cstdint>
#include <vector>

namespace Pelmora::render {

enum class MidiEventKind : uint8_t
{
    noteOn,          // data1 = pitch, value = velocity 1..127
    noteOff,         // data1 = pitch, value = release velocity 0..127
    controlChange,   // data1 = controller 0..127, value = 0..127
    channelPressure, // data1 = 0, value = pressure 0..127
    pitchBend,       // data1 = 0, value = 14-bit bend 0..16383, centre 8192
    polyPressure,    // data1 = pitch, value = pressure 0..127 (carried, not played)
    programChange,   // data1 = program 0..127 (carried, not played)
};

struct MidiEvent
{
    double timeSeconds = 0.0;
    MidiEventKind kind = MidiEventKind::noteOn;
    uint8_t channel = 0; // 0..15
    uint8_t data1 = 0;
    uint16_t value = 0;
};

// Events sorted by time (equal times keep their order of appearance) and the
// length of the piece, which is at least the time of the last event.
struct MidiSequence
{
    std::vector<MidiEvent> events;
    double durationSeconds = 0.0;
    int64_t systemExclusive = 0; // system exclusive messages the file held
    bool cutShort = false;       // the file ends inside a track
};

constexpr uint16_t kPitchBendCentre = 8192;
constexpr uint16_t kPitchBendMaximum = 16383;
constexpr uint8_t kMidiDataMaximum = 127;
constexpr uint8_t kDefaultReleaseVelocity = 64; // what a note-on of velocity 0 releases with

} // namespace Pelmora::render
