/*
 * Spreads a stereo signal over a buffer list, working out each buffer's room from its byte size
 * and channel count. lendStorage has to run first, because the pointer and byte size it gives an
 * empty buffer are what writeOutputFrames measures. settleByteSizes has to run last, since it
 * shrinks those sizes to the block's length. The list carries all the state between the calls.
 */
#include "outputbuffers.h"

#include <algorithm>

namespace Pelmora::reference {

namespace {

using namespace platform;

constexpr uint32_t kBytesPerSample = sizeof (float);

uint64_t channelCountOf (const AudioBufferList& buffers) noexcept
{
    uint64_t channels = 0;
    for (uint32_t b = 0; b < buffers.mNumberBuffers; ++b)
        channels += buffers.mBuffers[b].mNumberChannels;
    return channels;
}

// The channel check also keeps capacityOf from dividing by zero, so a buffer has to pass here
// first.
bool isWritable (const AudioBuffer& buffer) noexcept
{
    return buffer.mData && buffer.mNumberChannels > 0;
}

// How many frames of its channels the buffer has room for.
uint32_t capacityOf (const AudioBuffer& buffer) noexcept
{
    // The division rounds down to whole frames: 100 bytes of two channels give 100 / 8 = 12
    // frames.
    return static_cast<uint32_t> (buffer.mDataByteSize / (uint64_t (buffer.mNumberChannels) * kBytesPerSample));
}

// Copies count samples of one channel (null: silence) into every stride-th
// sample of out.
void writeChannel (float* out, uint32_t stride, const float* source, uint32_t count) noexcept
{
    if (stride == 1)
    {
        if (source)
            std::copy_n (source, count, out);
        else
            std::fill_n (out, count, 0.f);
        return;
    }
    for (uint32_t f = 0; f < count; ++f)
        out[static_cast<size_t> (f) * stride] = source ? source[f] : 0.f;
}

} // namespace

void lendStorage (AudioBufferList& buffers, uint32_t frames, const ProvidedStorage& storage) noexcept
{
    // Storage shorter than the block lends nothing rather than a part of it.
    if (!storage.samples || frames > storage.framesPerBuffer)
        return;
    const uint32_t lendable = std::min (buffers.mNumberBuffers, storage.bufferCount);
    for (uint32_t b = 0; b < lendable; ++b)
    {
        AudioBuffer& buffer = buffers.mBuffers[b];
        if (buffer.mData || buffer.mNumberChannels != 1)
            continue;
        // The run is picked by the buffer's place in the list: with 512 frames per buffer, buffer
        // 2 starts at sample 1024 even if buffer 1 was skipped.
        buffer.mData = storage.samples + static_cast<size_t> (b) * storage.framesPerBuffer;
        buffer.mDataByteSize = frames * kBytesPerSample;
    }
}

void writeOutputFrames (AudioBufferList& buffers, float* left, const float* right, uint32_t first,
                        uint32_t count) noexcept
{
    const float* mono = nullptr;
    if (channelCountOf (buffers) == 1)
    {
        // This overwrites left, so a stretch may pass here only once per rendering.
        for (uint32_t f = 0; f < count; ++f)
            left[f] = 0.5f * (left[f] + right[f]);
        mono = left;
    }
    uint64_t firstChannel = 0;
    for (uint32_t b = 0; b < buffers.mNumberBuffers; ++b)
    {
        AudioBuffer& buffer = buffers.mBuffers[b];
        const uint32_t channels = buffer.mNumberChannels;
        const uint32_t capacity = isWritable (buffer) ? capacityOf (buffer) : 0;
        // Also keeps the subtraction below from wrapping. With capacity 300, first 256 and count
        // 256, 44 frames fit.
        if (first < capacity)
        {
            const uint32_t fitting = std::min (count, capacity - first);
            float* out = static_cast<float*> (buffer.mData) + static_cast<size_t> (first) * channels;
            for (uint32_t c = 0; c < channels; ++c)
            {
                const uint64_t channel = firstChannel + c;
                const float* source = mono ? mono : channel == 0 ? left : channel == 1 ? right : nullptr;
                writeChannel (out + c, channels, source, fitting);
            }
        }
        // Skipped buffers count too, so later channels keep their numbers.
        firstChannel += channels;
    }
}

void settleByteSizes (AudioBufferList& buffers, uint32_t frames) noexcept
{
    for (uint32_t b = 0; b < buffers.mNumberBuffers; ++b)
    {
        AudioBuffer& buffer = buffers.mBuffers[b];
        if (isWritable (buffer))
            buffer.mDataByteSize = std::min (frames, capacityOf (buffer)) * buffer.mNumberChannels * kBytesPerSample;
    }
}

} // namespace Pelmora::reference
