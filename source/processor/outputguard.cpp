#include "processor/outputguard.h"

#include <cstring>

namespace Pelmora {

namespace {

// IEEE 754 single precision: all exponent bits set means infinity or NaN.
constexpr uint32_t kExponentBits = 0x7F800000;
// Samples tested per inner loop; a fixed count lets the compiler turn the
// inner loop into a few vector compares without a scalar epilogue.
constexpr int32_t kChunk = 16;

inline uint32_t isNonFinite (const float* sample)
{
    uint32_t bits;
    std::memcpy (&bits, sample, sizeof (bits));
    return uint32_t ((bits & kExponentBits) == kExponentBits);
}

bool channelIsFinite (const float* samples, int32_t frames)
{
    uint32_t nonFinite = 0;
    int32_t i = 0;
    for (; i + kChunk <= frames; i += kChunk)
    {
        uint32_t chunk = 0;
        for (int32_t k = 0; k < kChunk; ++k)
            chunk |= isNonFinite (samples + i + k);
        nonFinite |= chunk;
    }
    for (; i < frames; ++i)
        nonFinite |= isNonFinite (samples + i);
    return nonFinite == 0;
}

} // namespace

bool samplesAreFinite (float* const* channels, int32_t channelCount, int32_t frames)
{
    for (int32_t channel = 0; channel < channelCount; ++channel)
        if (!channelIsFinite (channels[channel], frames))
            return false;
    return true;
}

void silenceChannels (float* const* channels, int32_t channelCount, int32_t frames)
{
    for (int32_t channel = 0; channel < channelCount; ++channel)
        std::memset (channels[channel], 0, size_t (frames) * sizeof (float));
}

} // namespace Pelmora
