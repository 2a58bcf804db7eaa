// The unit's parameter values and VST3's normalized values, both ways.
//
// A unit parameter travels as a plain normalized VST3 parameter; only these
// functions know its range. Hosts read normalized values, keep them (often as
// 32-bit floats) and send them back, so the way there is chosen to survive
// that: for every unit value of a range the normalized value converts back to
// exactly the same float, and it is itself a float wherever a float can do
// it. A float-valued normalized value that stands for several unit values
// converts to the one with the shortest binary fraction, so the round values
// of a preset survive a host that keeps floats, and a value a host set from a
// float reads back as a float. Only values far closer to zero than the
// range's resolution, in a range around zero, have no exact normalized
// value; they get the nearest one.
#pragma once

#include <cstdint>

namespace Pelmora {

struct ParameterRange
{
    float minValue {0.f};
    float maxValue {0.f};
};

// Pitch bend is 14 bits with its centre at 8192: the unit's range 0 to 16384
// has one step more than MIDI can reach, so the full normalized swing maps to
// 0 ... 16383 and the centre to exactly 0.5 after the way back.
constexpr double kPitchBendScale = 16383.0 / 16384.0;
constexpr double kPitchBendScaleInverse = 16384.0 / 16383.0;

// The unit's per-channel pitch-bend parameters: 0x9007 + channel * 0x100 for
// channels 0 to 15 (bits 8 to 11 free). Only the low 32 bits count.
constexpr uint32_t kPitchBendAddressMask = 0xFFFFF0FF;
constexpr uint32_t kPitchBendAddress = 0x9007;

constexpr bool isPitchBendAddress (uint64_t address)
{
    return (uint32_t (address) & kPitchBendAddressMask) == kPitchBendAddress;
}

// The unit's value as a normalized value in 0 ... 1, the one nearest to the
// linear position that normalizedToUnit turns back into unitValue exactly
// (a float where one does). A range whose minimum is not below its maximum
// counts as width 1; values outside the range clamp; a result that is not a
// number becomes 1. No allocation, a few dozen float operations at most.
double unitToNormalized (uint64_t address, float unitValue, const ParameterRange& range);

// A normalized value in the unit's range, computed in 64-bit and rounded
// once to float, without clamping on either side; for a float-valued
// normalized value in 0 ... 1, the shortest unit value it stands for.
float normalizedToUnit (uint32_t id, double normalized, const ParameterRange& range);

} // namespace Pelmora
