// What an instance costs the thread that creates it: 1, 10 and 100 instances
// of the built bundle's plain class, with the reference instrument behind
// them, created, initialized, terminated and released through the SDK's
// hosting classes on the program's first thread, as a host does on its UI
// thread when it opens a project.
//
// The baseline in the same run: as many reference units instantiated and
// released directly through the platform, on the same thread. Printed at the
// end: milliseconds per instance for each count, the growth (the time per
// instance over that of one instance: flat is 1), and the plug-in's time
// over the direct units'. The target is at most 5 ms per instance, flat.
#include "benchbundle.h"
#include "hostinstance.h"
#include "keptrunsreporter.h"

#include "platform/auaudiounit.h"
#include "platform/audiocomponent.h"
#include "platform/coreaudiotypes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Pelmora::platform;

constexpr char kPlainClassID[] = "A3AA8E0D254C4984BC440E8D565B5B68";
constexpr AudioComponentDescription kReferenceDescription {fourCharCode ("aumu"), fourCharCode ("ymFM"),
                                                           fourCharCode ("vLMx"), 0, 0};
constexpr int64_t kInstanceCounts[] {1, 10, 100};
constexpr double kTargetMillisecondsPerInstance = 5.0;
constexpr const char* kPluginName = "pluginInstances";
constexpr const char* kDirectName = "directUnits";

void pluginInstances (benchmark::State& state)
{
    const auto module = Pelmora::Bench::bundle ();
    if (!module)
        return state.SkipWithError ("no bundle");
    const auto classID = *VST3::UID::fromString (std::string (kPlainClassID));
    const size_t count = size_t (state.range (0));
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<Pelmora::Hosting::HostInstance>> instances (count);
        for (auto& instance : instances)
        {
            instance = std::make_unique<Pelmora::Hosting::HostInstance> ();
            if (!instance->create (module->getFactory (), classID) || instance->initialize () != kResultOk)
                return state.SkipWithError ("no instance");
        }
        for (auto& instance : instances)
            instance->release (); // terminate, then every reference
    }
    state.counters["instances"] = benchmark::Counter (double (count), benchmark::Counter::kIsIterationInvariantRate);
}

void directUnits (benchmark::State& state)
{
    const size_t count = size_t (state.range (0));
    for (auto _ : state)
    {
        std::vector<StrongRef<AUAudioUnit>> units (count);
        for (auto& unit : units)
        {
            StrongRef<NSError> error;
            unit = AUAudioUnit::initWithComponentDescription (kReferenceDescription,
                                                              kAudioComponentInstantiation_LoadInProcess, &error);
            if (!unit)
                return state.SkipWithError ("no reference unit");
        }
    }
    state.counters["instances"] = benchmark::Counter (double (count), benchmark::Counter::kIsIterationInvariantRate);
}

void instanceCounts (benchmark::internal::Benchmark* benchmark)
{
    for (const int64_t count : kInstanceCounts)
        benchmark->Arg (count);
    benchmark->Unit (benchmark::kMillisecond)->UseRealTime ();
}

BENCHMARK (directUnits)->Apply (instanceCounts);
BENCHMARK (pluginInstances)->Apply (instanceCounts);

// Keeps each run's milliseconds per instance for the summary.
class InstanceCostReporter : public Pelmora::Bench::KeptRunsReporter
{
public:
    void keep (const Run& run) override
    {
        // The counter is instances per second of wall time.
        const auto count = run.counters.find ("instances");
        if (count != run.counters.end () && count->second.value > 0)
            millisecondsPerInstance[run.run_name.function_name][run.run_name.args] = 1000.0 /
                                                                                     double (count->second.value);
    }

    void printSummary () override
    {
        std::printf ("\nCreate + initialize + terminate + release, per instance, on the first thread\n");
        std::printf ("instances  plug-in ms  instances/s  growth  direct unit ms  plug-in/direct\n");
        auto& plugin = millisecondsPerInstance[kPluginName];
        auto& direct = millisecondsPerInstance[kDirectName];
        const double first = plugin[std::to_string (kInstanceCounts[0])];
        for (const int64_t count : kInstanceCounts)
        {
            const std::string args = std::to_string (count);
            const double ms = plugin[args];
            if (ms <= 0)
                continue;
            std::printf ("%9lld  %10.3f  %11.0f  %6.2f  %14.3f  %14.2f  %s\n", static_cast<long long> (count), ms,
                         1000.0 / ms, first > 0 ? ms / first : 0.0, direct[args],
                         direct[args] > 0 ? ms / direct[args] : 0.0,
                         ms <= kTargetMillisecondsPerInstance ? "within the target" : "ABOVE the target");
        }
        std::printf ("growth: the time per instance over that of one instance; target: at most %.0f ms per\n"
                     "instance at every count. 0: not run.\n",
                     kTargetMillisecondsPerInstance);
    }

private:
    std::map<std::string, std::map<std::string, double>> millisecondsPerInstance;
};

} // namespace

int main (int argc, char** argv)
{
    InstanceCostReporter reporter;
    return Pelmora::Bench::runBenchmarks (argc, argv, reporter);
}
