// The instrument's MPE zones, as the MPE Configuration Message (registered
// parameter 6) sets them: a lower zone whose master channel is channel 0
// (MIDI channel 1) with its member channels above it, an upper zone whose
// master channel is channel 15 (MIDI channel 16) with its member channels
// below it, both, or none. A channel in a zone plays with its zone master's
// controls on top of its own; a channel in no zone is a channel of its own,
// as a General MIDI receiver treats every channel.
//
// Until a configuration message arrives the instrument holds a lower zone
// of 15 member channels: every channel but 0 is a member, so channel 0's
// controls reach every note. That is MPE's usual layout, and also how a host
// that folds every channel's controllers onto channel 0 moves every note.
#pragma once

#include <algorithm>

namespace Pelmora::reference {

class MpeZones
{
public:
    static constexpr int kLowerMaster = 0;
    static constexpr int kUpperMaster = 15;
    // Members of both zones together, when both exist: every channel but the
    // two masters.
    static constexpr int kMaxMembersOfBoth = 14;
    static constexpr int kMaxMembers = 15;

    // Sets the zone whose master is masterChannel (kLowerMaster or
    // kUpperMaster; other channels are ignored) to memberCount member
    // channels, 0 turning it off. A zone that now overlaps the other makes
    // the other smaller, and off when nothing is left of it.
    void configure (int masterChannel, int memberCount)
    {
        const int members = std::clamp (memberCount, 0, kMaxMembers);
        int* zone = masterChannel == kLowerMaster ? &lower : masterChannel == kUpperMaster ? &upper : nullptr;
        if (zone == nullptr)
            return;
        int& other = zone == &lower ? upper : lower;
        *zone = members;
        if (members > 0 && other > 0 && members + other > kMaxMembersOfBoth)
            other = std::max (kMaxMembersOfBoth - members, 0);
    }

    int lowerMembers () const { return lower; }
    int upperMembers () const { return upper; }

    // The master channel whose controls reach the channel's notes: the zone
    // master for a member channel, -1 for a master channel itself and for a
    // channel in no zone.
    int masterOf (int channel) const
    {
        if (lower > 0 && channel > kLowerMaster && channel <= kLowerMaster + lower)
            return kLowerMaster;
        if (upper > 0 && channel < kUpperMaster && channel >= kUpperMaster - upper)
            return kUpperMaster;
        return -1;
    }

    bool isMaster (int channel) const
    {
        return (channel == kLowerMaster && lower > 0) || (channel == kUpperMaster && upper > 0);
    }

private:
    int lower {kMaxMembers};
    int upper {0};
};

} // namespace Pelmora::reference
