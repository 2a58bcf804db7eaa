// Whether a MIDI file plays as MPE, and the events the render then sends.
//
// An instrument that speaks MPE holds a zone until told otherwise, and in a
// zone the master channel's bend, volume and pedal reach the notes of every
// member channel: right for an MPE performance, wrong for an ordinary file
// whose channels are separate instruments. --mpe auto (the default) tells
// them apart: a file that holds an MPE Configuration Message, or plays like
// MPE (notes spread over member channels, one at a time on each, with
// per-channel bend, pressure or timbre), plays as it is; any other file gets
// the message that turns the zones off before its first event, so that
// every channel plays on its own as on a General MIDI receiver, and loses
// its drum notes on channel 10, which a one-patch instrument cannot play.
#pragma once

#include "rendersupport/midievent.h"

#include <cstdint>
#include <string>

namespace Pelmora::render {

enum class MpeChoice : uint8_t
{
    automatic, // --mpe auto
    on,        // --mpe on: play the file as it is, under the instrument's zones
    off,       // --mpe off: zones off, every channel on its own
};

// The General MIDI percussion channel (MIDI channel 10).
constexpr uint8_t kDrumChannel = 9;

struct MpeDecision
{
    bool playAsMpe = false;
    std::string reason; // why, for the summary: "the file holds an MPE Configuration Message"
};

// What the file shows, for the decision.
struct MpeEvidence
{
    bool configurationMessage = false; // registered parameter 6 set on channel 1 or 16
    int programChannels = 0;           // channels with a program change
    int memberNoteChannels = 0;        // channels 2 to 16 with notes
    int expressiveMemberChannels = 0;  // of those, with pitch bend, pressure or controller 74
    int64_t memberNotes = 0;
    int64_t overlappingMemberNotes = 0; // started while another note of their channel sounded
};

MpeEvidence gatherMpeEvidence (const MidiSequence& sequence);
MpeDecision decideMpeMode (const MpeEvidence& evidence, MpeChoice choice);

// How the events the render sends differ from the file's.
struct PlaybackChanges
{
    // The message that turns both zones off at time 0, and the file's own
    // configuration messages left out.
    bool zonesOff = false;
    bool leaveOutDrums = false; // the notes on channel 10
};
struct PlaybackDrops
{
    int64_t drumNotes = 0;             // note-ons on channel 10
    int64_t configurationMessages = 0; // the file's own MPE Configuration Messages
};
MidiSequence playbackSequence (const MidiSequence& sequence, const PlaybackChanges& changes, PlaybackDrops& dropped);
int64_t noteCount (const MidiSequence& sequence);

// Control changes that are parts of a parameter-number message (select,
// data entry, increment): they act in order, so a host must keep them apart
// in time rather than let a later one replace an earlier one.
bool isParameterNumberController (uint8_t controller);

} // namespace Pelmora::render
