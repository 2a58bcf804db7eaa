/*
 * Creates audio format descriptions from checked arguments and compares them. The standard format
 * is a shorthand that goes through the general factory, so both apply the same checks and return
 * null on bad input.
 */
#include "platform/avaudioformat.h"

#include <cmath>

namespace Pelmora::platform {

namespace {

bool isUsableRate (double sampleRate)
{
    // Rejects NaN, infinities and rates that are not positive.
    return std::isfinite (sampleRate) && sampleRate > 0.0;
}

bool isKnownCommonFormat (AVAudioCommonFormat format)
{
    // With no default label, a compiler can warn when a new enumerator is not handled. A number
    // outside the enumeration also ends at the return below.
    switch (format)
    {
        case AVAudioPCMFormatFloat32:
        case AVAudioPCMFormatFloat64:
        case AVAudioPCMFormatInt16:
        case AVAudioPCMFormatInt32: return true;
        case AVAudioOtherFormat: break;
    }
    return false;
}

} // namespace

StrongRef<AVAudioFormat> AVAudioFormat::initStandardFormatWithSampleRate (double sampleRate,
                                                                          AVAudioChannelCount channels)
{
    // Standard means 32-bit float with the channels not interleaved.
    return initWithCommonFormat (AVAudioPCMFormatFloat32, sampleRate, channels, false);
}

StrongRef<AVAudioFormat> AVAudioFormat::initWithCommonFormat (AVAudioCommonFormat format, double sampleRate,
                                                              AVAudioChannelCount channels, bool interleaved)
{
    if (channels == 0 || !isUsableRate (sampleRate) || !isKnownCommonFormat (format))
        return nullptr;
    return StrongRef<AVAudioFormat>::adopt (new AVAudioFormat (format, sampleRate, channels, interleaved));
}

bool AVAudioFormat::isEqual (const AVAudioFormat& other) const noexcept
{
    // Rates are compared exactly, and the interleaved flag counts even for one channel.
    return common == other.common && rate == other.rate && channels == other.channels &&
           interleaved == other.interleaved;
}

} // namespace Pelmora::platform
