// Registered parameter numbers of one MIDI channel, as control changes 101
// and 100 select them and data entry (6, and 38 for the fine part) sets
// them. Selecting a non-registered parameter (99, 98) deselects the
// registered one, so that its data entries change nothing here; 127/127 is
// the null parameter, which also ignores data entry.
#pragma once

#include <cstdint>

namespace Pelmora::reference {

enum class RegisteredParameter : uint8_t
{
    none,
    pitchBendSensitivity, // 0/0: semitones (coarse) and cents (fine)
    mpeConfiguration,     // 0/6: the number of member channels (coarse)
    other,
};

struct RegisteredParameterSelection
{
    static constexpr uint8_t kNull = 127;

    uint8_t msb {kNull};
    uint8_t lsb {kNull};
    bool nonRegistered {false};

    RegisteredParameter selected () const
    {
        if (nonRegistered || (msb == kNull && lsb == kNull))
            return RegisteredParameter::none;
        if (msb == 0 && lsb == 0)
            return RegisteredParameter::pitchBendSensitivity;
        if (msb == 0 && lsb == 6)
            return RegisteredParameter::mpeConfiguration;
        return RegisteredParameter::other;
    }
};

} // namespace Pelmora::reference
