// The parameter conversions against their first, plainer implementation
// (the tests' reference, which gives the same bits), in interleaved rounds
// over the same inputs: normalizedToUnit for float-valued normalized values
// as a host that keeps floats sends them, and unitToNormalized for the unit
// values those land on, per range. The "centre" cases take normalized values
// near the middle of a range around zero, where a sent float stands for many
// unit values and the shortcut must pick among them. Each case reports
// the new conversion's nanoseconds per call (fastest round), the
// reference's, and the median of the rounds' ratios new / reference.
#include "interleavedrounds.h"

#include "conversionreference.h"
#include "processor/parameterconversion.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace Pelmora;

constexpr int kInputs = 4096;

struct ConversionCase
{
    const char* name;
    uint32_t address;
    float minValue, maxValue;
    // The normalized values' span: all of 0 ... 1, or a small one around
    // the centre.
    double spanLow, spanHigh;
};

const ConversionCase kCases[] = {
    {"unit interval", 0x10, 0.f, 1.f, 0.0, 1.0},       {"percent", 0x11, 0.f, 100.f, 0.0, 1.0},
    {"decibels", 0x12, -60.f, 6.f, 0.0, 1.0},          {"bipolar", 0x13, -1.f, 1.f, 0.0, 1.0},
    {"frequency", 0x14, 20.f, 20000.f, 0.0, 1.0},      {"pitch bend", 0x9007, 0.f, 16384.f, 0.0, 1.0},
    {"bipolar centre", 0x13, -1.f, 1.f, 0.499, 0.501}, {"pitch bend centre", 0x9007, 0.f, 16384.f, 0.4999, 0.5001},
};

std::vector<double> normalizedInputs (const ConversionCase& c)
{
    std::mt19937_64 random (0xC0FFEEu);
    std::uniform_real_distribution<double> position (c.spanLow, c.spanHigh);
    std::vector<double> inputs;
    inputs.reserve (kInputs);
    for (int i = 0; i < kInputs; ++i)
        inputs.push_back (double (float (position (random))));
    return inputs;
}

// Rounds of one conversion over all inputs, the new one and the reference
// interleaved, reported as the new one's nanoseconds per call (fastest
// round), the reference's, and the median of the rounds' ratios.
template <class Input, class Convert, class ConvertReference>
void timeAgainstReference (benchmark::State& state, const std::vector<Input>& inputs, Convert&& convert,
                           ConvertReference&& convertReference)
{
    double sink = 0.0;
    const auto times = Pelmora::Bench::timeInterleavedRounds (
        state,
        [&] {
            for (const Input input : inputs)
                sink += convert (input);
            benchmark::DoNotOptimize (sink);
        },
        [&] {
            for (const Input input : inputs)
                sink += convertReference (input);
            benchmark::DoNotOptimize (sink);
        });
    state.counters["new_ns"] = Pelmora::Bench::fastest (times.firstSeconds) / kInputs * 1e9;
    state.counters["reference_ns"] = Pelmora::Bench::fastest (times.secondSeconds) / kInputs * 1e9;
    // The rounds' ratios are reference over new; their inverses are new over
    // reference.
    std::vector<double> shares;
    for (const double ratio : times.ratios)
        shares.push_back (1.0 / ratio);
    state.counters["new_over_reference"] = Pelmora::Bench::median (shares);
}

void normalizedToUnitCost (benchmark::State& state)
{
    const ConversionCase& c = kCases[state.range (0)];
    state.SetLabel (c.name);
    const ParameterRange range {c.minValue, c.maxValue};
    timeAgainstReference (
        state, normalizedInputs (c),
        [&] (double normalized) { return normalizedToUnit (c.address, normalized, range); },
        [&] (double normalized) { return Reference::normalizedToUnit (c.address, normalized, range); });
}

void unitToNormalizedCost (benchmark::State& state)
{
    const ConversionCase& c = kCases[state.range (0)];
    state.SetLabel (c.name);
    const ParameterRange range {c.minValue, c.maxValue};
    std::vector<float> inputs;
    for (const double normalized : normalizedInputs (c))
        inputs.push_back (Reference::normalizedToUnit (c.address, normalized, range));
    timeAgainstReference (
        state, inputs, [&] (float value) { return unitToNormalized (c.address, value, range); },
        [&] (float value) { return Reference::unitToNormalized (c.address, value, range); });
}

void allCases (benchmark::internal::Benchmark* benchmark)
{
    for (int index = 0; index < int (std::size (kCases)); ++index)
        benchmark->Arg (index);
}

} // namespace

BENCHMARK (normalizedToUnitCost)->Apply (allCases)->UseManualTime ();
BENCHMARK (unitToNormalizedCost)->Apply (allCases)->UseManualTime ();
