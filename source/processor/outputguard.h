// Keeps samples that are not numbers (NaN, infinities) from leaving the
// plug-in: a unit that renders one would otherwise hand it to the host's mix,
// where it poisons everything after it. A block that holds one is replaced
// by silence as a whole; the scan costs one pass over the block, in chunks
// the compiler vectorizes.
#pragma once

#include <cstdint>

namespace Pelmora {

// True when every sample of the first `frames` samples of every channel is
// finite.
bool samplesAreFinite (float* const* channels, int32_t channelCount, int32_t frames);

// Sets the first `frames` samples of every channel to zero.
void silenceChannels (float* const* channels, int32_t channelCount, int32_t frames);

} // namespace Pelmora
