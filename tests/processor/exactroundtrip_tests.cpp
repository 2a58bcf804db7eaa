// Unit value -> normalized -> unit value lands exactly where it started, for
// the ranges instruments publish. Hosts keep the normalized value as a double
// or as a 32-bit float and send it back; neither may change the unit's value.
// Every float of a range is too many for a quick test, so each range is
// walked densely across its whole span, and consecutively around its ends,
// its centre, zero and the top of its binades.

#include "conversioncases.h"
#include "processor/parameterconversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Pelmora {
namespace {

const RangeCase kRanges[] = {
    {"unit interval", 0x10, 0.f, 1.f},
    {"percent", 0x11, 0.f, 100.f},
    {"MIDI 7 bits", 0x12, 0.f, 127.f},
    {"pitch bend", 0x9307, 0.f, 16384.f},
    {"pitch-bend span elsewhere", 0x13, 0.f, 16384.f},
    {"frequency", 0x14, 20.f, 20000.f},
    {"bipolar", 0x15, -1.f, 1.f},
    {"semitones", 0x16, -24.f, 24.f},
    {"decibels", 0x17, -96.f, 6.f},
    {"all negative", 0x18, -100.f, -10.f},
    {"narrow high", 0x19, 1000.f, 1000.5f},
    {"index", 0x1A, 0.f, 3.f},
};

// The highest value normalized values reach at the pitch-bend range.
constexpr float kPitchBendTop = 16383.f;
constexpr int64_t kStridedSamples = 1 << 16;
constexpr int64_t kConsecutiveRun = 1 << 13;
// Relative to the range's width: how close to zero a float of a range around
// zero may be and still differ from its neighbours by more than a step of
// the normalized doubles there (2^-53 of the width, against the float's
// 2^-24 of itself, with a factor of two to spare) ...
constexpr double kResolution = 0x1p-28;
// ... and how far the nearest value may be from one closer to zero.
constexpr double kNearest = 0x1p-50;

// The unit values walked for a range, each at most once per place.
std::vector<float> valuesOf (const RangeCase& range)
{
    const int64_t first = orderOf (range.minValue);
    const int64_t last = orderOf (range.maxValue);
    std::vector<float> values;
    const int64_t stride = std::max<int64_t> (1, (last - first) / kStridedSamples);
    for (int64_t order = first; order <= last; order += stride)
        values.push_back (floatAt (order));
    auto runFrom = [&] (int64_t start) {
        for (int64_t order = std::max (first, start); order <= std::min (last, start + kConsecutiveRun); ++order)
            values.push_back (floatAt (order));
    };
    runFrom (first);
    runFrom (last - kConsecutiveRun);
    runFrom (orderOf (0.5f * (range.minValue + range.maxValue)) - kConsecutiveRun / 2);
    runFrom (orderOf (0.f) - kConsecutiveRun / 2);
    for (float power = 1.f; power < range.maxValue; power *= 2.f)
        runFrom (orderOf (power) - kConsecutiveRun / 2);
    return values;
}

// A value that the normalized doubles near its position cannot tell from
// its neighbours: in a range around zero, floats very close to zero.
bool resolvable (float value, const RangeCase& range)
{
    if (range.minValue >= 0.f || range.maxValue <= 0.f)
        return true;
    const double width = double (range.maxValue) - double (range.minValue);
    return std::fabs (double (value)) >= width * kResolution;
}

class ExactRoundTrip : public testing::TestWithParam<RangeCase>
{
};

TEST_P (ExactRoundTrip, EveryValueComesBackExactly)
{
    const RangeCase& c = GetParam ();
    const ParameterRange range {c.minValue, c.maxValue};
    const auto id = uint32_t (c.address);
    int64_t failures = 0;
    for (const float value : valuesOf (c))
    {
        const double normalized = unitToNormalized (c.address, value, range);
        ASSERT_GE (normalized, 0.0);
        ASSERT_LE (normalized, 1.0);
        const float back = normalizedToUnit (id, normalized, range);
        if (UnitProfile::isPitchBendAddress (c.address) && value > kPitchBendTop)
        {
            // Beyond what 14 bits reach: the top of the bend.
            EXPECT_EQ (back, kPitchBendTop) << value;
            continue;
        }
        if (!resolvable (value, c))
        {
            // No exact value exists: the nearest one, and a second trip
            // changes nothing more.
            EXPECT_LE (std::fabs (double (back) - double (value)), (double (c.maxValue) - c.minValue) * kNearest);
            EXPECT_EQ (normalizedToUnit (id, unitToNormalized (c.address, back, range), range), back);
            continue;
        }
        if (back != value && ++failures <= 5)
            ADD_FAILURE () << c.what << ": " << std::hexfloat << value << " -> " << normalized << " -> " << back;
    }
    EXPECT_EQ (failures, 0) << c.what;
}

// A host that keeps normalized values as floats sets the unit to the value
// of some float; reading that value back gives a float again (perhaps
// another one that lands on the same value), so the host's copy survives.
TEST_P (ExactRoundTrip, ValuesSetFromFloatsComeBackAsFloats)
{
    const RangeCase& c = GetParam ();
    const ParameterRange range {c.minValue, c.maxValue};
    const auto id = uint32_t (c.address);
    std::vector<float> normalizedValues;
    const int64_t one = orderOf (1.f);
    for (int64_t order = 0; order <= one; order += one / kStridedSamples)
        normalizedValues.push_back (floatAt (order));
    for (const float around : {0.f, 0.25f, 0.5f, 0.75f, 1.f})
        for (int64_t order = std::max<int64_t> (0, orderOf (around) - kConsecutiveRun / 2);
             order <= std::min (one, orderOf (around) + kConsecutiveRun / 2); ++order)
            normalizedValues.push_back (floatAt (order));

    int64_t failures = 0;
    for (const float sent : normalizedValues)
    {
        const float value = normalizedToUnit (id, double (sent), range);
        if (!(value >= c.minValue && value <= c.maxValue))
            continue; // pitch bend's last step
        const double read = unitToNormalized (c.address, value, range);
        const bool survives = double (float (read)) == read && normalizedToUnit (id, read, range) == value;
        if (!survives && ++failures <= 5)
            ADD_FAILURE () << c.what << ": " << std::hexfloat << sent << " -> " << value << " -> " << read;
    }
    EXPECT_EQ (failures, 0) << c.what;
}

TEST_P (ExactRoundTrip, NormalizedStaysNearTheLinearPositionAndInOrder)
{
    const RangeCase& c = GetParam ();
    const ParameterRange range {c.minValue, c.maxValue};
    const std::vector<float> values = valuesOf (c);
    const double scale = UnitProfile::isPitchBendAddress (c.address) ? UnitProfile::kPitchBendScaleInverse : 1.0;
    for (const float value : values)
    {
        const double linear = (double (value) - c.minValue) / (double (c.maxValue) - c.minValue) * scale;
        EXPECT_NEAR (unitToNormalized (c.address, value, range), std::min (linear, 1.0), 0x1p-22) << value;
    }
    // Larger unit values never get noticeably smaller normalized values
    // (an exact float may sit a float step to the other side of a neighbour
    // that needs a double).
    std::vector<float> sorted = values;
    std::sort (sorted.begin (), sorted.end ());
    for (size_t i = 1; i < sorted.size (); ++i)
        ASSERT_LE (unitToNormalized (c.address, sorted[i - 1], range),
                   unitToNormalized (c.address, sorted[i], range) + 0x1p-23)
            << sorted[i - 1] << " " << sorted[i];
}

INSTANTIATE_TEST_SUITE_P (Ranges, ExactRoundTrip, testing::ValuesIn (kRanges),
                          [] (const testing::TestParamInfo<RangeCase>& paramInfo) {
                              return testNameOf (paramInfo.param);
                          });

// A pitch-bend value beyond what 14 bits reach clamps to the top; the
// unit's range ends clamp; the centre of a pitch-bend range is a float.
TEST (ExactRoundTripEdges, PitchBendTopAndOutOfRangeValuesClamp)
{
    const ParameterRange range {0.f, 16384.f};
    EXPECT_EQ (unitToNormalized (0x9007, 16384.f, range), 1.0);
    EXPECT_EQ (normalizedToUnit (0x9007, 1.0, range), 16383.f);
    EXPECT_EQ (unitToNormalized (0x2A, 16385.f, range), 1.0);
    EXPECT_EQ (unitToNormalized (0x2A, -0.5f, range), 0.0);
    const double centre = unitToNormalized (0x9007, 8192.f, range);
    EXPECT_EQ (double (float (centre)), centre);
    EXPECT_EQ (normalizedToUnit (0x9007, centre, range), 8192.f);
}

// The round values a unit's preset holds survive a host that keeps the
// normalized value as a float, also where the range's floats are denser
// than the normalized ones (30 of 0 ... 100 has no float of its own).
TEST (ExactRoundTripEdges, RoundPresetValuesSurviveAFloatKeepingHost)
{
    const struct
    {
        float minValue, maxValue, value;
    } cases[] = {{0.f, 100.f, 30.f},  {-96.f, 6.f, -4.f}, {20.f, 20000.f, 440.f},   {0.f, 1.f, 0.1f},
                 {-24.f, 24.f, -7.f}, {0.f, 3.f, 1.5f},   {20.f, 20000.f, 1234.5f}, {-1.f, 1.f, 0.f}};
    for (const auto& c : cases)
    {
        const ParameterRange range {c.minValue, c.maxValue};
        const double normalized = unitToNormalized (0x2A, c.value, range);
        EXPECT_EQ (normalizedToUnit (0x2A, normalized, range), c.value) << c.value;
        EXPECT_EQ (normalizedToUnit (0x2A, double (float (normalized)), range), c.value) << c.value;
    }
}

} // namespace
} // namespace Pelmora
