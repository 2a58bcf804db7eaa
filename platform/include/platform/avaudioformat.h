// AVFoundation's audio format: sample rate, channel count, sample layout.
// initStandardFormatWithSampleRate:channels: gives deinterleaved 32-bit
// floats, as the real call does. Knowingly different: channel layouts and
// other common formats are not modelled.
#pragma once

#include "platform/object.h"

#include <cstdint>

namespace Pelmora::platform {

using AVAudioChannelCount = uint32_t;

enum AVAudioCommonFormat : uint32_t
{
    AVAudioOtherFormat = 0,
    AVAudioPCMFormatFloat32 = 1,
    AVAudioPCMFormatFloat64 = 2,
    AVAudioPCMFormatInt16 = 3,
    AVAudioPCMFormatInt32 = 4,
};

class AVAudioFormat : public Object
{
public:
    // The standard format: non-interleaved 32-bit float. Null for a
    // channel count of 0 or a sample rate that is not positive.
    static StrongRef<AVAudioFormat> initStandardFormatWithSampleRate (double sampleRate, AVAudioChannelCount channels);
    static StrongRef<AVAudioFormat> initWithCommonFormat (AVAudioCommonFormat format, double sampleRate,
                                                          AVAudioChannelCount channels, bool interleaved);

    double sampleRate () const noexcept { return rate; }
    AVAudioChannelCount channelCount () const noexcept { return channels; }
    AVAudioCommonFormat commonFormat () const noexcept { return common; }
    bool isInterleaved () const noexcept { return interleaved; }
    bool isStandard () const noexcept { return common == AVAudioPCMFormatFloat32 && !interleaved; }
    bool isEqual (const AVAudioFormat& other) const noexcept;

private:
    AVAudioFormat (AVAudioCommonFormat f, double r, AVAudioChannelCount c, bool i)
    : common (f), rate (r), channels (c), interleaved (i)
    {
    }
    AVAudioCommonFormat common;
    double rate;
    AVAudioChannelCount channels;
    bool interleaved;
};

} // namespace Pelmora::platform
