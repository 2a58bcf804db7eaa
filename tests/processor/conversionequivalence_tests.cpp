// The parameter conversions compared bit for bit with their earlier, plainer
// implementation (conversionreference.h): the production code computes the
// same results with bit manipulation and a shortcut for the common case, and
// must never give a different one. The inputs: every float of several
// stretches of each direction's domain, a dense seeded random sample of the
// rest, values outside the range, zeros of both signs, infinities and NaN,
// over ranges of many shapes, pitch bend's, degenerate and reversed ones
// included.

#include "conversionreference.h"
#include "conversioncases.h"
#include "processor/parameterconversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace Pelmora {
namespace {

// Fewer samples under a sanitizer, which slows these loops several times.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int64_t kRandomSamples = 1 << 18;
constexpr int64_t kRun = 1 << 12;
#else
constexpr int64_t kRandomSamples = 1 << 20;
constexpr int64_t kRun = 1 << 15;
#endif
constexpr uint32_t kSeed = 0x5EED1234u;

const RangeCase kRanges[] = {
    {"unit interval", 0x10, 0.f, 1.f},
    {"percent", 0x11, 0.f, 100.f},
    {"decibels", 0x12, -60.f, 6.f},
    {"bipolar", 0x13, -1.f, 1.f},
    {"frequency", 0x14, 20.f, 20000.f},
    {"pitch-bend span elsewhere", 0x15, 0.f, 16384.f},
    {"pitch bend channel 0", 0x9007, 0.f, 16384.f},
    {"pitch bend channel 9", 0x9907, 0.f, 16384.f},
    {"pitch bend channel 15", 0x9F07, 0.f, 16384.f},
    {"semitones", 0x16, -24.f, 24.f},
    {"all negative", 0x17, -100.f, -10.f},
    {"narrow high", 0x18, 1000.f, 1000.5f},
    {"tiny", 0x19, 0.f, 1.e-30f},
    {"huge", 0x1A, -3.e38f, 3.e38f},
    {"degenerate", 0x1B, 5.f, 5.f},
    {"degenerate at zero", 0x1C, 0.f, 0.f},
    {"reversed", 0x1D, 1.f, 0.f},
    {"reversed decibels", 0x1E, 6.f, -60.f},
};

// The values every conversion must take: zeros of both signs, infinities,
// NaN (of both signs), the smallest subnormals and the limits of the type.
template <class T>
std::vector<T> specialValues ()
{
    using Limits = std::numeric_limits<T>;
    return {T (0),
            -T (0),
            Limits::infinity (),
            -Limits::infinity (),
            Limits::quiet_NaN (),
            -Limits::quiet_NaN (),
            Limits::denorm_min (),
            -Limits::denorm_min (),
            Limits::min (),
            Limits::max (),
            -Limits::max (),
            T (1),
            -T (1),
            T (2),
            T (0.5)};
}

// Every float of the runs around the given values, kRun long each.
void addRuns (std::vector<float>& values, std::initializer_list<float> around)
{
    for (const float centre : around)
        for (int64_t order = orderOf (centre) - kRun / 2; order <= orderOf (centre) + kRun / 2; ++order)
            values.push_back (floatAt (order));
}

std::string describe (const RangeCase& c)
{
    return std::string (c.what) + " [" + std::to_string (c.minValue) + ", " + std::to_string (c.maxValue) + "]";
}

class ConversionEquivalence : public testing::TestWithParam<RangeCase>
{
};

TEST_P (ConversionEquivalence, NormalizedToUnitGivesTheReferenceBitsForBit)
{
    const RangeCase& c = GetParam ();
    const ParameterRange range {c.minValue, c.maxValue};
    const auto id = uint32_t (c.address);

    std::vector<double> inputs;
    for (const double special : specialValues<double> ())
        inputs.push_back (special);
    for (const float special : specialValues<float> ())
        inputs.push_back (double (special));
    // Every float around the places where intervals change shape: the ends,
    // the centre, the quarters, a small power of two and the smallest
    // floats, and past both ends.
    std::vector<float> floats;
    addRuns (floats, {0.f, 0x1p-20f, 0.25f, 0.5f, 0.75f, 1.f, 1.f / 3.f, 0.999f});
    // The floats of 0 ... 1 at random, uniformly by position in value and
    // by place in order (which reaches the small binades).
    std::mt19937_64 random (kSeed);
    std::uniform_real_distribution<double> position (0.0, 1.0);
    std::uniform_int_distribution<int64_t> order (0, orderOf (1.f));
    for (int64_t i = 0; i < kRandomSamples / 2; ++i)
    {
        floats.push_back (float (position (random)));
        floats.push_back (floatAt (order (random)));
    }
    for (const float value : floats)
        inputs.push_back (double (value));
    // Normalized values that are not floats, as hosts that keep doubles
    // send, and values just off the ends.
    for (int64_t i = 0; i < kRandomSamples / 8; ++i)
        inputs.push_back (position (random));
    for (const double off : {-0x1p-60, 1.0 + 0x1p-52, 1.0 + 0x1p-23, -0.5, 1.5, 1.e300, -1.e300})
        inputs.push_back (off);

    int64_t failures = 0;
    for (const double normalized : inputs)
    {
        const float expected = Reference::normalizedToUnit (id, normalized, range);
        const float actual = normalizedToUnit (id, normalized, range);
        if (bitsOf (expected) != bitsOf (actual) && ++failures <= 5)
            ADD_FAILURE () << describe (c) << ": " << std::hexfloat << normalized << " -> " << actual
                           << ", reference " << expected;
    }
    EXPECT_EQ (failures, 0) << describe (c) << " over " << inputs.size () << " values";
}

TEST_P (ConversionEquivalence, UnitToNormalizedGivesTheReferenceBitsForBit)
{
    const RangeCase& c = GetParam ();
    const ParameterRange range {c.minValue, c.maxValue};

    std::vector<float> values = specialValues<float> ();
    const float low = std::min (c.minValue, c.maxValue);
    const float high = std::max (c.minValue, c.maxValue);
    addRuns (values, {c.minValue, c.maxValue, 0.5f * c.minValue + 0.5f * c.maxValue, 0.f});
    // A few binades' starts (eight at most: they are slow for a huge range).
    int powers = 0;
    for (float power = 1.f; power < high && powers < 8; power *= 16.f, ++powers)
        addRuns (values, {power, -power});
    // The range's floats at random, uniformly by position in value and by
    // place in order, and some beyond each end.
    std::mt19937_64 random (kSeed + 1);
    std::uniform_real_distribution<double> position {double (low), double (high)};
    std::uniform_int_distribution<int64_t> order (orderOf (low), orderOf (high));
    std::uniform_int_distribution<int64_t> anyOrder (-int64_t (0x7F800000), int64_t (0x7F800000));
    for (int64_t i = 0; i < kRandomSamples / 8; ++i)
    {
        values.push_back (float (position (random)));
        values.push_back (floatAt (order (random)));
    }
    for (int64_t i = 0; i < kRandomSamples / 64; ++i)
        values.push_back (floatAt (anyOrder (random)));

    int64_t failures = 0;
    for (const float value : values)
    {
        const double expected = Reference::unitToNormalized (c.address, value, range);
        const double actual = unitToNormalized (c.address, value, range);
        if (bitsOf (expected) != bitsOf (actual) && ++failures <= 5)
            ADD_FAILURE () << describe (c) << ": " << std::hexfloat << value << " -> " << actual << ", reference "
                           << expected;
    }
    EXPECT_EQ (failures, 0) << describe (c) << " over " << values.size () << " values";
}

INSTANTIATE_TEST_SUITE_P (Ranges, ConversionEquivalence, testing::ValuesIn (kRanges),
                          [] (const testing::TestParamInfo<RangeCase>& paramInfo) {
                              return testNameOf (paramInfo.param);
                          });

} // namespace
} // namespace Pelmora
