/*
 * Judges whether a sequence was played as MPE and prepares the events that are sent to the
 * plug-in. One pass over the events gathers the evidence, which the decision then weighs unless
 * the user has chosen on or off. A second pass copies the sequence, leaving out what the requested
 * changes drop. Both passes use ParameterSelections, which has to see every event in file order,
 * because a data entry means nothing without the selection before it. The sequence passed in is
 * never changed.
 */
#include "rendersupport/mpemode.h"

#include <algorithm>
#include <array>

namespace Pelmora::render {
namespace {

// These are controller numbers: 98 to 101 select a parameter, while 6, 38, 96 and 97 change the
// value of the one selected.
constexpr uint8_t kDataEntry = 6;
constexpr uint8_t kDataEntryFine = 38;
constexpr uint8_t kDataIncrement = 96;
constexpr uint8_t kDataDecrement = 97;
constexpr uint8_t kNonRegisteredFine = 98;
constexpr uint8_t kNonRegisteredCoarse = 99;
constexpr uint8_t kRegisteredFine = 100;
constexpr uint8_t kRegisteredCoarse = 101;
constexpr uint8_t kTimbre = 74;
// 127 in both halves selects no parameter.
constexpr uint8_t kNullParameter = 127;
// The MPE Configuration Message is registered parameter 6, with a coarse half of 0.
constexpr uint8_t kMpeConfigurationLsb = 6;
// Channels count from 0 here, so the masters are MIDI channels 1 and 16.
constexpr uint8_t kLowerZoneMaster = 0;
constexpr uint8_t kUpperZoneMaster = 15;
constexpr int kChannels = 16;

// Of an MPE performance's notes, at most this share may start while another
// note sounds on its channel (a channel per note is the point of MPE; a
// pedal or a quick legato makes a few overlap).
constexpr double kMostOverlapOfMpe = 0.1;
constexpr int kFewestMpeMemberChannels = 2;
// At least three in four of the channels with notes have expression of their
// own (under MPE each note's bend, pressure or timbre travels on its channel).
constexpr int kExpressiveShareNumerator = 3;
constexpr int kExpressiveShareDenominator = 4;

// The registered parameter each channel has selected, followed through the
// file, to find the data entries of MPE Configuration Messages.
class ParameterSelections
{
public:
    // True when the event is the data entry of an MPE Configuration Message.
    bool follow (const MidiEvent& event)
    {
        if (event.kind != MidiEventKind::controlChange)
            return false;
        // The mask keeps the index inside the sixteen selections.
        Selection& selection = selections[event.channel & 0x0F];
        switch (event.data1)
        {
            // Each half is stored on its own and the other one kept, so the two may arrive in
            // either order. On channel 0, controller 101 = 0, then 100 = 6, then 6 = 15 makes the
            // third event return true.
            case kRegisteredCoarse: selection = {static_cast<uint8_t> (event.value), selection.lsb, false}; break;
            case kRegisteredFine: selection = {selection.msb, static_cast<uint8_t> (event.value), false}; break;
            case kNonRegisteredCoarse:
            // The number itself is not kept. It is enough to know that the data entries that
            // follow do not belong to a registered parameter, until one is selected again.
            case kNonRegisteredFine: selection.nonRegistered = true; break;
            case kDataEntry:
                // The selection stays in force after a data entry, so a second one without a new
                // selection counts as well.
                return !selection.nonRegistered && selection.msb == 0 && selection.lsb == kMpeConfigurationLsb &&
                       (event.channel == kLowerZoneMaster || event.channel == kUpperZoneMaster);
            default: break;
        }
        return false;
    }

private:
    struct Selection
    {
        // Starting at the null parameter keeps a data entry that comes before any selection from
        // being taken for a configuration message.
        uint8_t msb = kNullParameter;
        uint8_t lsb = kNullParameter;
        bool nonRegistered = false;
    };
    std::array<Selection, kChannels> selections {};
};

MidiEvent controlChange (uint8_t channel, uint8_t controller, uint8_t value)
{
    MidiEvent event;
    event.kind = MidiEventKind::controlChange;
    event.channel = channel;
    event.data1 = controller;
    event.value = value;
    return event;
}

// Both zones off (zero member channels each), then the null parameter
// selected, as a tidy sender leaves it.
void appendZonesOff (std::vector<MidiEvent>& events)
{
    // The order matters: the data entry applies to whatever is selected when it arrives. Five
    // events for each of two masters make ten, the extra room playbackSequence reserves.
    for (uint8_t master : {kLowerZoneMaster, kUpperZoneMaster})
        for (const auto& [controller, value] : {std::pair<uint8_t, uint8_t> {kRegisteredCoarse, 0},
                                                {kRegisteredFine, kMpeConfigurationLsb},
                                                {kDataEntry, 0},
                                                {kRegisteredCoarse, kNullParameter},
                                                {kRegisteredFine, kNullParameter}})
            events.push_back (controlChange (master, controller, value));
}

// Polyphonic pressure is not counted, since it names its own note and needs no channel to itself.
bool isExpression (const MidiEvent& event)
{
    return event.kind == MidiEventKind::pitchBend || event.kind == MidiEventKind::channelPressure ||
           (event.kind == MidiEventKind::controlChange && event.data1 == kTimbre);
}

} // namespace

// Covers the selecting controllers and the ones that carry data, because they work only together
// and in order.
bool isParameterNumberController (uint8_t controller)
{
    switch (controller)
    {
        case kDataEntry:
        case kDataEntryFine:
        case kDataIncrement:
        case kDataDecrement:
        case kNonRegisteredFine:
        case kNonRegisteredCoarse:
        case kRegisteredFine:
        case kRegisteredCoarse: return true;
        default: return false;
    }
}

MpeEvidence gatherMpeEvidence (const MidiSequence& sequence)
{
    MpeEvidence evidence;
    ParameterSelections selections;
    // A count rather than a flag, since several notes may sound on one channel.
    std::array<int, kChannels> sounding {};
    std::array<bool, kChannels> hasNotes {}, hasExpression {}, hasProgram {};
    for (const MidiEvent& event : sequence.events)
    {
        const size_t channel = event.channel & 0x0F;
        // follow stands on the left of the || so that it runs for every event, even after a
        // message has been found.
        evidence.configurationMessage = selections.follow (event) || evidence.configurationMessage;
        hasExpression[channel] = hasExpression[channel] || isExpression (event);
        switch (event.kind)
        {
            case MidiEventKind::noteOn:
                hasNotes[channel] = true;
                // Only channel 0 is taken for a master. Channel 15 counts as a member, which it is
                // when there is a lower zone alone.
                if (channel != kLowerZoneMaster)
                {
                    ++evidence.memberNotes;
                    // Looked at before the new note is added: two notes held together on channel 3
                    // count as two member notes, one of them overlapping.
                    evidence.overlappingMemberNotes += sounding[channel] > 0 ? 1 : 0;
                }
                ++sounding[channel];
                break;
            case MidiEventKind::noteOff:
                // A stray note-off must not push the count below zero, or the next real overlap
                // would be missed.
                if (sounding[channel] > 0)
                    --sounding[channel];
                break;
            case MidiEventKind::programChange: hasProgram[channel] = true; break;
            default: break;
        }
    }
    // Program changes count on every channel, but expression only on member channels that also
    // have notes.
    for (size_t channel = 0; channel < kChannels; ++channel)
    {
        evidence.programChannels += hasProgram[channel] ? 1 : 0;
        if (channel == kLowerZoneMaster || !hasNotes[channel])
            continue;
        ++evidence.memberNoteChannels;
        evidence.expressiveMemberChannels += hasExpression[channel] ? 1 : 0;
    }
    return evidence;
}

// The first test that applies decides: the user's choice, then a configuration message, then
// program changes, then the way the notes are played. A file with a configuration message is
// therefore MPE however many programs it changes.
MpeDecision decideMpeMode (const MpeEvidence& evidence, MpeChoice choice)
{
    switch (choice)
    {
        case MpeChoice::on: return {true, "as --mpe on asks"};
        case MpeChoice::off: return {false, "as --mpe off asks"};
        case MpeChoice::automatic: break;
    }
    if (evidence.configurationMessage)
        return {true, "the file holds an MPE Configuration Message"};
    if (evidence.programChannels >= 2)
        return {false,
                "an ordinary file: program changes on " + std::to_string (evidence.programChannels) + " channels"};
    const bool spread = evidence.memberNoteChannels >= kFewestMpeMemberChannels;
    // Multiplied out to stay in whole numbers: 3 expressive channels of 4 pass (12 >= 12), 2 of 3
    // do not (8 < 9). With no member channels this holds as well, and spread is what refuses the
    // file.
    const bool expressive = kExpressiveShareDenominator * evidence.expressiveMemberChannels >=
                            kExpressiveShareNumerator * evidence.memberNoteChannels;
    // Of 100 member notes, 10 may overlap and 11 may not.
    const bool oneNoteEach = static_cast<double> (evidence.overlappingMemberNotes) <=
                             kMostOverlapOfMpe * static_cast<double> (evidence.memberNotes);
    if (spread && expressive && oneNoteEach)
        return {true, "notes on " + std::to_string (evidence.memberNoteChannels) +
                          " member channels, one at a time, with their own expression"};
    return {false, "an ordinary file: no MPE Configuration Message and not played like MPE"};
}

// The file reader has already turned note-ons of velocity 0 into note-offs, so those are not
// counted.
int64_t noteCount (const MidiSequence& sequence)
{
    return std::count_if (sequence.events.begin (), sequence.events.end (),
                          [] (const MidiEvent& event) { return event.kind == MidiEventKind::noteOn; });
}

MidiSequence playbackSequence (const MidiSequence& sequence, const PlaybackChanges& changes, PlaybackDrops& dropped)
{
    dropped = PlaybackDrops ();
    MidiSequence playback;
    playback.durationSeconds = sequence.durationSeconds;
    playback.systemExclusive = sequence.systemExclusive;
    playback.cutShort = sequence.cutShort;
    playback.events.reserve (sequence.events.size () + 10);
    // The zones are switched off ahead of the file's own events.
    if (changes.zonesOff)
        appendZonesOff (playback.events);
    ParameterSelections selections;
    for (const MidiEvent& event : sequence.events)
    {
        // follow comes first so that it sees every event whether or not zones are off. Only the
        // data entry is dropped; the controllers that selected the parameter are still copied.
        if (selections.follow (event) && changes.zonesOff)
        {
            ++dropped.configurationMessages;
            continue;
        }
        const bool note = event.kind == MidiEventKind::noteOn || event.kind == MidiEventKind::noteOff;
        if (note && event.channel == kDrumChannel && changes.leaveOutDrums)
        {
            // Note-offs are left out too but not counted, so the number is one of notes. Other
            // events on the drum channel stay in.
            dropped.drumNotes += event.kind == MidiEventKind::noteOn ? 1 : 0;
            continue;
        }
        playback.events.push_back (event);
    }
    return playback;
}

} // namespace Pelmora::render
