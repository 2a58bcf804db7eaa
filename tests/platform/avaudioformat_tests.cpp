// AVAudioFormat: which formats exist and which are standard.
#include "platform/avaudioformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Pelmora::platform::tests {
namespace {

// Requests formats through two creators, one for the standard layout and one for a chosen layout,
// and checks which requests succeed, which results count as standard and what equality compares. A
// request that cannot be met gives null instead of a format.
TEST (AVAudioFormat, StandardFormatIsNonInterleavedFloat32WithTheGivenRateAndChannels)
{
    const auto format = AVAudioFormat::initStandardFormatWithSampleRate (44100.0, 2);
    ASSERT_TRUE (format);
    EXPECT_EQ (format->sampleRate (), 44100.0);
    EXPECT_EQ (format->channelCount (), 2u);
    EXPECT_EQ (format->commonFormat (), AVAudioPCMFormatFloat32);
    EXPECT_FALSE (format->isInterleaved ());
    EXPECT_TRUE (format->isStandard ());
}

TEST (AVAudioFormat, NoFormatWithoutChannelsOrWithoutAUsableRate)
{
    // Each row has just one unusable value, so a missing check is not hidden by another. NaN needs
    // its own row because it fails every ordered comparison: a check for rates at or below zero
    // would let it through.
    const struct
    {
        double rate;
        AVAudioChannelCount channels;
    } cases[] = {
        {48000.0, 0},
        {0.0, 2},
        {-44100.0, 2},
        {std::numeric_limits<double>::quiet_NaN (), 2},
        {std::numeric_limits<double>::infinity (), 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message () << "rate " << c.rate << ", channels " << c.channels);
        EXPECT_FALSE (AVAudioFormat::initStandardFormatWithSampleRate (c.rate, c.channels));
        EXPECT_FALSE (AVAudioFormat::initWithCommonFormat (AVAudioPCMFormatFloat32, c.rate, c.channels, false));
    }
}

TEST (AVAudioFormat, OnlyNonInterleavedFloat32IsStandard)
{
    // Being standard takes both Float32 and non-interleaved channels, and losing either is enough
    // to fail. The other rows are still valid formats, so creation has to succeed for them.
    const struct
    {
        AVAudioCommonFormat common;
        bool interleaved;
        bool standard;
    } cases[] = {
        {AVAudioPCMFormatFloat32, false, true},  {AVAudioPCMFormatFloat32, true, false},
        {AVAudioPCMFormatFloat64, false, false}, {AVAudioPCMFormatInt16, false, false},
        {AVAudioPCMFormatInt32, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message () << "common format " << c.common << ", interleaved " << c.interleaved);
        const auto format = AVAudioFormat::initWithCommonFormat (c.common, 96000.0, 4, c.interleaved);
        ASSERT_TRUE (format);
        EXPECT_EQ (format->commonFormat (), c.common);
        EXPECT_EQ (format->isInterleaved (), c.interleaved);
        EXPECT_EQ (format->isStandard (), c.standard);
    }
    // Refused for its common format alone, since the rate and channel count are those accepted
    // above.
    EXPECT_FALSE (AVAudioFormat::initWithCommonFormat (AVAudioOtherFormat, 96000.0, 4, false));
}

TEST (AVAudioFormat, EqualityComparesEveryProperty)
{
    const auto base = AVAudioFormat::initStandardFormatWithSampleRate (48000.0, 2);
    // Compares two separately created objects, so equality cannot rest on identity. The
    // comparisons below each change one property: rate, channel count, interleaving, then sample
    // format.
    EXPECT_TRUE (base->isEqual (*AVAudioFormat::initStandardFormatWithSampleRate (48000.0, 2)));
    EXPECT_FALSE (base->isEqual (*AVAudioFormat::initStandardFormatWithSampleRate (44100.0, 2)));
    EXPECT_FALSE (base->isEqual (*AVAudioFormat::initStandardFormatWithSampleRate (48000.0, 1)));
    EXPECT_FALSE (base->isEqual (*AVAudioFormat::initWithCommonFormat (AVAudioPCMFormatFloat32, 48000.0, 2, true)));
    EXPECT_FALSE (base->isEqual (*AVAudioFormat::initWithCommonFormat (AVAudioPCMFormatInt16, 48000.0, 2, false)));
}

} // namespace
} // namespace Pelmora::platform::tests
