/*
 * Builds three-byte MIDI messages from the host's values: both builders reject a number above 127
 * before they write a byte, so a false return leaves the message untouched, and both clamp the
 * value before converting it, so even NaN gives a legal data byte.
 */
#include "processor/midimessages.h"

namespace Pelmora {

namespace {

constexpr uint8_t kChannelMask = 0x0F;
constexpr uint8_t kLargestDataByte = 0x7F;
constexpr float kVelocityScale = 127.f;
constexpr double kControllerScale = 127.0;
constexpr double kRoundToNearest = 0.5;

// Clamped to 0 ... 1, written so that NaN (which fails both tests) gives 0.
template <class Value>
Value clampToUnit (Value value)
{
    value = value > Value (0) ? value : Value (0);
    return value < Value (1) ? value : Value (1);
}

} // namespace

uint8_t velocityByte (float velocity)
{
    return uint8_t (int32_t (clampToUnit (velocity) * kVelocityScale) & 0xFF);
}

uint8_t controllerValueByte (double normalized)
{
    // The half undoes a product that lands just below a whole number; at 1.0 the sum 127.5 still
    // truncates to 127.
    return uint8_t (int32_t (clampToUnit (normalized) * kControllerScale + kRoundToNearest));
}

bool makeNoteMessage (uint8_t status, int16_t channel, int16_t pitch, float velocity, MidiMessage& message)
{
    if (pitch < 0 || pitch > kLargestDataByte)
        return false;
    message.bytes[0] = uint8_t (status | (uint8_t (channel) & kChannelMask));
    message.bytes[1] = uint8_t (pitch);
    message.bytes[2] = velocityByte (velocity);
    return true;
}

bool makeControlChangeMessage (Steinberg::Vst::ParamID id, double normalized, MidiMessage& message)
{
    const auto controllerNumber = uint8_t (id & 0xFF);
    if (controllerNumber > kLargestDataByte)
        return false;
    // ID 0x1000030A gives status 0xB3 and controller 10; bits 12 and up are ignored.
    message.bytes[0] = uint8_t (kControlChangeStatus | ((id >> 8) & kChannelMask));
    message.bytes[1] = controllerNumber;
    message.bytes[2] = controllerValueByte (normalized);
    return true;
}

} // namespace Pelmora
