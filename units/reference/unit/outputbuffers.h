// Writes a rendered stereo signal into whatever buffer list the host
// passes, never past a buffer's end.
//
// The list's channels are numbered through its buffers (a buffer of n
// interleaved channels holds n of them). Channel 0 gets the left signal,
// channel 1 the right, further channels silence; a list of one channel gets
// the mono mix. A buffer without storage is pointed at the unit's own
// storage for that buffer, as the platform's units do, when there is some
// for a buffer of one channel and the block's length; otherwise it is
// skipped. A buffer shorter than the block gets the frames that fit.
//
// A block is written in three steps: lendStorage before the first frame,
// writeOutputFrames for each stretch of frames as it is rendered, and
// settleByteSizes at the end, which makes every written buffer's
// mDataByteSize say how much it holds.
#pragma once

#include "platform/coreaudiotypes.h"

#include <cstdint>

namespace Pelmora::reference {

// Storage of the unit's own for buffers that come without any: one run of
// framesPerBuffer samples per buffer, for the first bufferCount buffers.
struct ProvidedStorage
{
    float* samples {nullptr};
    uint32_t bufferCount {0};
    uint32_t framesPerBuffer {0};
};

void lendStorage (platform::AudioBufferList& buffers, uint32_t frames, const ProvidedStorage& storage) noexcept;

// Frames [first, first + count) of the block. With a one-channel list, the
// mix is made in place of the left signal.
void writeOutputFrames (platform::AudioBufferList& buffers, float* left, const float* right, uint32_t first,
                        uint32_t count) noexcept;

void settleByteSizes (platform::AudioBufferList& buffers, uint32_t frames) noexcept;

} // namespace Pelmora::reference
