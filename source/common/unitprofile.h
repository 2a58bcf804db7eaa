// The hosted unit's layout, as the plug-in, the platform's render-event
// scheduler and the tests rely on it: where its per-channel controls sit,
// which of them is pitch bend and how its range meets MIDI's 14 bits, and
// how many events one render takes. Everything else learns these numbers
// from here (docs/architecture.md, "The unit's layout").
#pragma once

#include <cstdint>

namespace Pelmora::UnitProfile {

constexpr int32_t kMidiChannelCount = 16;

// The per-channel controls: kChannelControlAddressBase + channel *
// kChannelStride + slot, for channels 0 to 15 (bits 8 to 11).
constexpr uint32_t kChannelControlAddressBase = 0x9000;
constexpr uint32_t kChannelStride = 0x100;

constexpr uint32_t channelControlAddress (int32_t channel, uint32_t slot)
{
    return kChannelControlAddressBase + uint32_t (channel) * kChannelStride + slot;
}

// Pitch bend is slot 7 of every channel. Only the low 32 bits of an
// address count, and the channel bits are free.
constexpr uint32_t kPitchBendSlot = 7;
constexpr uint32_t kPitchBendAddress = kChannelControlAddressBase + kPitchBendSlot;
constexpr uint32_t kPitchBendAddressMask = 0xFFFFF0FF;

constexpr bool isPitchBendAddress (uint64_t address)
{
    return (uint32_t (address) & kPitchBendAddressMask) == kPitchBendAddress;
}

// Pitch bend is 14 bits with its centre at 8192: the unit's range 0 to 16384
// has one step more than MIDI can reach, so the full normalized swing maps
// to 0 ... 16383 and the centre to exactly 0.5 after the way back.
constexpr double kPitchBendScale = 16383.0 / 16384.0;
constexpr double kPitchBendScaleInverse = 16384.0 / 16383.0;

// The events (parameter values and MIDI messages) one render takes: the
// platform's render-event queue holds this many and keeps the oldest when
// full, which is also the common render-cycle limit of units.
constexpr int32_t kEventsPerRender = 4096;

} // namespace Pelmora::UnitProfile
