// The phrase pelmora-render plays when it is given no MIDI file.
//
// It is written for MIDI Polyphonic Expression in the lower zone: channel 0
// is the master channel (sustain pedal), and every note sounds on a member
// channel of its own (1..15), so that each note's pitch bend, channel
// pressure and controller 74 (timbre) move that note alone. Five bars at
// 96 beats per minute, about 12.5 seconds:
//   bars 1-2  a five-note chord, strummed, each voice swelling in pressure at
//             its own time, two voices sweeping their timbre, and every voice
//             gliding by its own interval into the next chord;
//   bars 3-5  a melody over the sustain pedal, long notes with delayed
//             vibrato and pressure swells, over two pad chords, the last of
//             which resolves by per-voice glides.
// Pitch bends assume the MPE default range of 48 semitones on member
// channels.
#pragma once

#include "rendersupport/midievent.h"

namespace Pelmora::render {

constexpr uint8_t kDemoMasterChannel = 0;
constexpr double kDemoPitchBendRangeSemitones = 48.0;

// Built anew on every call; sorted by time like a file that was read.
MidiSequence makeDemoPhrase ();

} // namespace Pelmora::render
