/*
 * Builds the controller section and the state stream for tests, and cuts a stream back into blob
 * and rest. Two parallel tables fix the order of controllers within a channel; the resting values
 * and the index lookup both follow it, so an index found for a parameter points at that
 * controller's value. The functions share no changing state, and splitState reads the length field
 * that stateOf writes.
 */
#include "support/statelayout.h"

#include <algorithm>
#include <iterator>

namespace Pelmora::Test {
namespace {

constexpr uint32_t kControllerBase = 0x10000000;
constexpr uint32_t kChannelStride = 0x100;
constexpr uint8_t kControllerNumbers[] = {5, 10, 64, 65, 84, 11, 101, 100, 99, 98, 6, 38};
constexpr uint8_t kRestingValues[] = {0, 64, 0, 0, 0, 127, 127, 127, 127, 127, 0, 0};
constexpr size_t kPerChannel = sizeof (kControllerNumbers);

} // namespace

ControllerBytes restingControllerBytes ()
{
    ControllerBytes values {};
    for (size_t index = 0; index < kControllerValueCount; ++index)
        values[index] = kRestingValues[index % kPerChannel];
    return values;
}

size_t controllerByteIndex (Steinberg::Vst::ParamID id)
{
    // ID 0x10000340 gives channel 3; its low byte 64 is row 2, so the index is 3 * 12 + 2 = 38.
    const size_t channel = (id - kControllerBase) / kChannelStride;
    for (size_t row = 0; row < kPerChannel; ++row)
        if ((id & 0xFF) == kControllerNumbers[row])
            return channel * kPerChannel + row;
    // An unlisted controller number gives 192, one past the last index, so check before indexing.
    return kControllerValueCount;
}

std::vector<uint8_t> controllerSection (const ControllerBytes& values)
{
    std::vector<uint8_t> section (kControllerSectionSize);
    const uint8_t header[] = {'P', 'M', 'C', 'V', 1, uint8_t (kControllerValueCount)};
    std::copy (std::begin (header), std::end (header), section.begin ());
    std::copy (values.begin (), values.end (), section.begin () + sizeof (header));
    unsigned low = 0;
    unsigned high = 0;
    // Covers bytes 4 to 197, from the version to the last value; the modulo keeps both sums below
    // 255, so each fits its byte.
    for (size_t i = 4; i < kControllerSectionSize - 2; ++i)
    {
        low = (low + section[i]) % 255;
        high = (high + low) % 255;
    }
    section[kControllerSectionSize - 2] = uint8_t (low);
    section[kControllerSectionSize - 1] = uint8_t (high);
    return section;
}

StateParts splitState (const std::vector<uint8_t>& state)
{
    StateParts parts;
    if (state.size () < 4)
        return parts;
    const uint32_t length = uint32_t (state[0]) | uint32_t (state[1]) << 8 | uint32_t (state[2]) << 16 |
                            uint32_t (state[3]) << 24;
    // The size check above keeps the subtraction from wrapping. A length of 0 passes and gives an
    // empty blob.
    if (length > 0x7FFFFFFF || length > state.size () - 4)
        return parts;
    parts.valid = true;
    parts.blob.assign (state.begin () + 4, state.begin () + 4 + std::ptrdiff_t (length));
    parts.after.assign (state.begin () + 4 + std::ptrdiff_t (length), state.end ());
    return parts;
}

std::vector<uint8_t> stateOf (const std::vector<uint8_t>& blob, const std::vector<uint8_t>& after)
{
    const auto length = uint32_t (blob.size ());
    std::vector<uint8_t> state {uint8_t (length), uint8_t (length >> 8), uint8_t (length >> 16),
                                uint8_t (length >> 24)};
    state.insert (state.end (), blob.begin (), blob.end ());
    state.insert (state.end (), after.begin (), after.end ());
    return state;
}

} // namespace Pelmora::Test
