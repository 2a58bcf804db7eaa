#include "outputbuffers.h"

#include <algorithm>

namespace pelmora::reference {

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

void provideStorage (AudioBuffer& buffer, uint32_t index, uint32_t frames, const ProvidedStorage& storage) noexcept
{
    if (buffer.mData || buffer.mNumberChannels != 1 || index >= storage.bufferCount ||
        frames > storage.framesPerBuffer || !storage.samples)
        return;
    buffer.mData = storage.samples + static_cast<size_t> (index) * storage.framesPerBuffer;
    buffer.mDataByteSize = frames * kBytesPerSample;
}

// Copies frames samples of one channel (null: silence) into every stride-th
// sample of out.
void writeChannel (float* out, uint32_t stride, const float* source, uint32_t frames) noexcept
{
    if (stride == 1)
    {
        if (source)
            std::copy_n (source, frames, out);
        else
            std::fill_n (out, frames, 0.f);
        return;
    }
    for (uint32_t f = 0; f < frames; ++f)
        out[static_cast<size_t> (f) * stride] = source ? source[f] : 0.f;
}

// One buffer holding mNumberChannels interleaved channels, the first of them
// channel `firstChannel` of the list; `mono` is the mix for a one-channel list.
void writeBuffer (AudioBuffer& buffer, uint64_t firstChannel, const float* left, const float* right,
                  const float* mono, uint32_t frames) noexcept
{
    const uint32_t channels = buffer.mNumberChannels;
    const auto fitting = static_cast<uint32_t> (
        std::min<uint64_t> (frames, buffer.mDataByteSize / (uint64_t (channels) * kBytesPerSample)));
    auto* out = static_cast<float*> (buffer.mData);
    for (uint32_t c = 0; c < channels; ++c)
    {
        const uint64_t channel = firstChannel + c;
        const float* source = mono ? mono : channel == 0 ? left : channel == 1 ? right : nullptr;
        writeChannel (out + c, channels, source, fitting);
    }
    buffer.mDataByteSize = fitting * channels * kBytesPerSample;
}

} // namespace

void writeOutputBuffers (float* left, const float* right, uint32_t frames, AudioBufferList& buffers,
                         const ProvidedStorage& storage) noexcept
{
    // A one-channel list takes the mix, made in place of the left signal.
    const float* mono = nullptr;
    if (channelCountOf (buffers) == 1)
    {
        for (uint32_t f = 0; f < frames; ++f)
            left[f] = 0.5f * (left[f] + right[f]);
        mono = left;
    }
    uint64_t firstChannel = 0;
    for (uint32_t b = 0; b < buffers.mNumberBuffers; ++b)
    {
        AudioBuffer& buffer = buffers.mBuffers[b];
        provideStorage (buffer, b, frames, storage);
        if (buffer.mData && buffer.mNumberChannels > 0)
            writeBuffer (buffer, firstChannel, left, right, mono, frames);
        firstChannel += buffer.mNumberChannels;
    }
}

} // namespace pelmora::reference
