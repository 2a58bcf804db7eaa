// Copies a rendered stereo block into whatever buffer list the host passes,
// never past a buffer's end.
//
// The list's channels are numbered through its buffers (a buffer of n
// interleaved channels holds n of them). Channel 0 gets the left signal,
// channel 1 the right, further channels silence; a list of one channel gets
// the mono mix (made in place of the left signal). A buffer without storage is pointed at the unit's own
// storage for that buffer, as the platform's units do, when there is some;
// otherwise it is skipped. A buffer shorter than the block gets the frames
// that fit, and every buffer written says in mDataByteSize how much that is.
#pragma once

#include "platform/coreaudiotypes.h"

#include <cstdint>

namespace pelmora::reference {

// Storage of the unit's own for buffers that come without any: one run of
// framesPerBuffer samples per buffer, for the first bufferCount buffers of
// one channel each.
struct ProvidedStorage
{
    float* samples {nullptr};
    uint32_t bufferCount {0};
    uint32_t framesPerBuffer {0};
};

void writeOutputBuffers (float* left, const float* right, uint32_t frames,
                         platform::AudioBufferList& buffers, const ProvidedStorage& storage) noexcept;

} // namespace pelmora::reference
