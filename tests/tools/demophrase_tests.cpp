// The demo phrase: a playable MPE performance in the event-list form.
#include "rendersupport/demophrase.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

namespace Pelmora::render {
namespace {

// Walks the event list that makeDemoPhrase returns and checks it as a player would hear it, front
// to back. Each test builds its own phrase and keeps a little running state, such as the pitch
// held on each channel or the pedal's position. List order stands for playing order in these
// walks, which holds because the first test demands times that never step back. No state passes
// between tests.
constexpr uint8_t kSustain = 64;
constexpr uint8_t kTimbre = 74;

TEST (DemoPhraseTest, LastsTenToSixteenSecondsAndIsSortedAndInRange)
{
    const MidiSequence phrase = makeDemoPhrase ();
    // Fatal on purpose: the back () call at the end of this test is undefined on an empty list.
    ASSERT_FALSE (phrase.events.empty ());
    EXPECT_GE (phrase.durationSeconds, 10.0);
    EXPECT_LE (phrase.durationSeconds, 16.0);
    // Starting from 0 also rules out a negative first time. Equal times pass, as the notes of a
    // chord need.
    double previous = 0.0;
    for (const MidiEvent& event : phrase.events)
    {
        ASSERT_GE (event.timeSeconds, previous);
        ASSERT_LE (event.timeSeconds, phrase.durationSeconds);
        ASSERT_LT (event.channel, 16);
        ASSERT_LE (event.data1, kMidiDataMaximum);
        // Pitch bend fills 14 bits of value and the other kinds 7, so the upper bound depends on
        // the kind.
        ASSERT_LE (event.value, event.kind == MidiEventKind::pitchBend ? kPitchBendMaximum : kMidiDataMaximum);
        if (event.kind == MidiEventKind::noteOn)
        {
            ASSERT_GT (event.value, 0) << "a velocity-0 note-on would be a note-off";
        }
        previous = event.timeSeconds;
    }
    // The phrase ends exactly on its last event; any ring-out has to be added by whoever plays it.
    EXPECT_DOUBLE_EQ (phrase.durationSeconds, phrase.events.back ().timeSeconds);
}

// MPE: notes on member channels only, one sounding note per channel, every
// note released.
TEST (DemoPhraseTest, EachNoteHoldsAMemberChannelOfItsOwn)
{
    const MidiSequence phrase = makeDemoPhrase ();
    // An entry exists only while its note sounds, so the map's size is the number of notes
    // sounding at that moment.
    std::map<int, int> heldPitchByChannel;
    std::set<int> noteChannels;
    int maximumSimultaneous = 0;
    for (const MidiEvent& event : phrase.events)
    {
        if (event.kind == MidiEventKind::noteOn)
        {
            EXPECT_NE (event.channel, kDemoMasterChannel);
            EXPECT_EQ (heldPitchByChannel.count (event.channel), 0u)
                << "channel " << int (event.channel) << " already holds a note at " << event.timeSeconds;
            heldPitchByChannel[event.channel] = event.data1;
            noteChannels.insert (event.channel);
            maximumSimultaneous = std::max (maximumSimultaneous, static_cast<int> (heldPitchByChannel.size ()));
        }
        else if (event.kind == MidiEventKind::noteOff)
        {
            auto held = heldPitchByChannel.find (event.channel);
            // Fatal because held is dereferenced next.
            ASSERT_NE (held, heldPitchByChannel.end ()) << "note-off without a note at " << event.timeSeconds;
            // A release must name the pitch its channel holds, not just arrive on the right
            // channel.
            EXPECT_EQ (held->second, event.data1);
            heldPitchByChannel.erase (held);
        }
    }
    EXPECT_TRUE (heldPitchByChannel.empty ());
    // The set counts distinct channels, so eight notes on one channel would count once.
    EXPECT_GE (noteChannels.size (), 8u);
    EXPECT_GE (maximumSimultaneous, 5) << "the opening chord sounds its five voices together";
}

TEST (DemoPhraseTest, ExpressionMovesPerChannel)
{
    const MidiSequence phrase = makeDemoPhrase ();
    // For each expression kind: the channels on which it leaves its neutral value.
    std::set<int> bentChannels, pressedChannels, timbreChannels;
    std::map<int, std::set<uint16_t>> bendValuesByChannel;
    for (const MidiEvent& event : phrase.events)
    {
        // Messages that return the bend to centre are skipped, so resetting a channel does not
        // count as bending it.
        if (event.kind == MidiEventKind::pitchBend && event.value != kPitchBendCentre)
        {
            bentChannels.insert (event.channel);
            bendValuesByChannel[event.channel].insert (event.value);
        }
        if (event.kind == MidiEventKind::channelPressure && event.value > 0)
            pressedChannels.insert (event.channel);
        // Unlike bend and pressure, a timbre message counts whatever its value.
        if (event.kind == MidiEventKind::controlChange && event.data1 == kTimbre)
            timbreChannels.insert (event.channel);
    }
    EXPECT_GE (bentChannels.size (), 4u);
    EXPECT_GE (pressedChannels.size (), 8u);
    EXPECT_GE (timbreChannels.size (), 3u);
    EXPECT_EQ (bentChannels.count (kDemoMasterChannel), 0u);
    // Glides go both ways: some channel bends below centre while others go above.
    bool below = false, above = false;
    // Centre was filtered out above, so a value that is not below it must be above.
    for (const auto& [channel, values] : bendValuesByChannel)
        for (uint16_t value : values)
            (value < kPitchBendCentre ? below : above) = true;
    EXPECT_TRUE (below);
    EXPECT_TRUE (above);
}

TEST (DemoPhraseTest, SustainPedalOnTheMasterChannelGoesDownAndComesUp)
{
    const MidiSequence phrase = makeDemoPhrase ();
    int presses = 0;
    bool down = false;
    for (const MidiEvent& event : phrase.events)
    {
        if (event.kind != MidiEventKind::controlChange || event.data1 != kSustain)
            continue;
        EXPECT_EQ (event.channel, kDemoMasterChannel);
        // Here 64 is the switching point, not the controller number: 63 is up, 64 is down.
        const bool nowDown = event.value >= 64;
        // As down starts false, the first pedal message must be a press. Down, up, down, up gives
        // two presses and ends released.
        EXPECT_NE (nowDown, down) << "pedal sent twice the same way at " << event.timeSeconds;
        presses += nowDown ? 1 : 0;
        down = nowDown;
    }
    EXPECT_GE (presses, 2);
    EXPECT_FALSE (down) << "the pedal is released by the end";
}

TEST (DemoPhraseTest, IsTheSameEveryTime)
{
    const MidiSequence first = makeDemoPhrase ();
    const MidiSequence second = makeDemoPhrase ();
    // Fatal because the loop indexes both lists by the first one's size.
    ASSERT_EQ (first.events.size (), second.events.size ());
    for (size_t i = 0; i < first.events.size (); ++i)
    {
        EXPECT_EQ (first.events[i].timeSeconds, second.events[i].timeSeconds);
        EXPECT_EQ (first.events[i].value, second.events[i].value);
    }
}

} // namespace
} // namespace Pelmora::render
