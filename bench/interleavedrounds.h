// Timing two paths against each other in the same run: rounds in which each
// path renders once, the order swapped every round, so that drift of the
// machine's speed falls on both alike. A benchmark using it runs with
// UseManualTime (each iteration's time is the round's).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace Pelmora::Bench {

struct InterleavedTimes
{
    std::vector<double> firstSeconds;
    std::vector<double> secondSeconds;
    std::vector<double> ratios; // second over first, per round
};

// Runs the benchmark's iterations as rounds of renderFirst () and
// renderSecond (), each timed on its own.
template <class RenderFirst, class RenderSecond>
InterleavedTimes timeInterleavedRounds (benchmark::State& state, RenderFirst&& renderFirst,
                                        RenderSecond&& renderSecond)
{
    using Clock = std::chrono::steady_clock;
    InterleavedTimes times;
    for (auto* values : {&times.firstSeconds, &times.secondSeconds, &times.ratios})
        values->reserve (size_t (state.max_iterations));
    auto timed = [] (auto& render) {
        const auto start = Clock::now ();
        render ();
        return std::chrono::duration<double> (Clock::now () - start).count ();
    };
    bool firstGoesFirst = true;
    for (auto _ : state)
    {
        double firstTime = 0.0, secondTime = 0.0;
        if (firstGoesFirst)
        {
            firstTime = timed (renderFirst);
            secondTime = timed (renderSecond);
        }
        else
        {
            secondTime = timed (renderSecond);
            firstTime = timed (renderFirst);
        }
        firstGoesFirst = !firstGoesFirst;
        state.SetIterationTime (firstTime + secondTime);
        times.firstSeconds.push_back (firstTime);
        times.secondSeconds.push_back (secondTime);
        times.ratios.push_back (secondTime / firstTime);
    }
    return times;
}

inline double median (std::vector<double> values)
{
    if (values.empty ())
        return 0.0;
    const auto middle = values.begin () + std::ptrdiff_t (values.size () / 2);
    std::nth_element (values.begin (), middle, values.end ());
    return *middle;
}

inline double fastest (const std::vector<double>& seconds)
{
    return seconds.empty () ? 0.0 : *std::min_element (seconds.begin (), seconds.end ());
}

} // namespace Pelmora::Bench
