// The component state's cost against libplist's own: getState and setState
// of the built bundle (loaded through the SDK's hosting classes) over a fake
// unit whose full state has 10, 1,000 or 100,000 parameter entries, and, in
// the same run, libplist writing and reading the same dictionary as a binary
// property list. The ratios printed at the end are the plug-in's time over
// libplist's: every copy of the state (the unit's, the blob's, the stream's)
// and the parsing checks are on the plug-in's side.
//
// To tell where the time goes, the run also measures the pieces on the
// plug-in's side on their own: the platform's property-list serialization
// (its own binary writer, and its check and reader of binary lists) and a
// copy of the state dictionary, which the fake unit makes once in each
// direction (fullState hands out a copy, setFullState keeps one).
#include "benchbundle.h"
#include "fakeunits/fakeunitregistration.h"
#include "hostinstance.h"
#include "keptrunsreporter.h"
#include "platform/propertylist.h"
#include "platform/propertylistserialization.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/module.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Steinberg;
using Pelmora::platform::PropertyList;

constexpr char kPlainClassID[] = "A3AA8E0D254C4984BC440E8D565B5B68";
constexpr int64_t kEntryCounts[] {10, 1000, 100000};

std::string parameterKey (int64_t index)
{
    return "parameter" + std::to_string (index);
}

double parameterValue (int64_t index)
{
    return 0.001 * double (index % 1000) + 0.5;
}

// A state like an instrument's: a preset name and one real per parameter.
PropertyList stateWithEntries (int64_t count)
{
    PropertyList state = PropertyList::dictionary ();
    state.set ("presetName", PropertyList::string ("Benchmark preset"));
    for (int64_t i = 0; i < count; ++i)
        state.set (parameterKey (i), PropertyList::real (parameterValue (i)));
    return state;
}

// The same dictionary as libplist's own tree.
plist_t libplistStateWithEntries (int64_t count)
{
    plist_t state = plist_new_dict ();
    plist_dict_set_item (state, "presetName", plist_new_string ("Benchmark preset"));
    for (int64_t i = 0; i < count; ++i)
        plist_dict_set_item (state, parameterKey (i).c_str (), plist_new_real (parameterValue (i)));
    return state;
}

using Pelmora::Bench::bundle;

// One initialized instance of the plain class holding a fake unit whose full
// state has `count` entries.
class BenchInstance
{
public:
    explicit BenchInstance (int64_t count) : registration (configHolding (stateWithEntries (count)))
    {
        const auto module = bundle ();
        if (module && held.create (module->getFactory (), *VST3::UID::fromString (std::string (kPlainClassID))) &&
            held.initialize () == kResultOk)
            component = held.component ();
    }

    static Pelmora::FakeUnits::FakeUnitConfig configHolding (PropertyList state)
    {
        Pelmora::FakeUnits::FakeUnitConfig config;
        config.fullState = std::move (state);
        return config;
    }

    Pelmora::FakeUnits::FakeUnitRegistration registration;
    Pelmora::Hosting::HostInstance held; // terminated and released as it goes
    Vst::IComponent* component {nullptr};
};

void getState (benchmark::State& state)
{
    BenchInstance instance (state.range (0));
    if (!instance.component)
        return state.SkipWithError ("no instance");
    for (auto _ : state)
    {
        MemoryStream stream;
        if (instance.component->getState (&stream) != kResultOk)
            return state.SkipWithError ("getState failed");
        benchmark::DoNotOptimize (stream.getData ());
    }
}

void setState (benchmark::State& state)
{
    BenchInstance instance (state.range (0));
    if (!instance.component)
        return state.SkipWithError ("no instance");
    MemoryStream saved;
    if (instance.component->getState (&saved) != kResultOk)
        return state.SkipWithError ("getState failed");
    for (auto _ : state)
    {
        // The saved bytes, read in place.
        MemoryStream stream (saved.getData (), saved.getSize ());
        if (instance.component->setState (&stream) != kResultOk)
            return state.SkipWithError ("setState failed");
    }
    state.counters["bytes"] = double (saved.getSize ());
}

// One binary write of libplist's tree, the bytes dropped at once.
void writeWithLibplist (plist_t dictionary)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin (dictionary, &bytes, &length);
    benchmark::DoNotOptimize (bytes);
    plist_to_bin_free (bytes);
}

void libplistWrite (benchmark::State& state)
{
    plist_t dictionary = libplistStateWithEntries (state.range (0));
    for (auto _ : state)
        writeWithLibplist (dictionary);
    plist_free (dictionary);
}

// libplist writing values it does not hold in its own tree yet, as the
// plug-in has to: the tree is built from scratch each time.
void libplistBuildAndWrite (benchmark::State& state)
{
    for (auto _ : state)
    {
        plist_t dictionary = libplistStateWithEntries (state.range (0));
        writeWithLibplist (dictionary);
        plist_free (dictionary);
    }
}

void libplistRead (benchmark::State& state)
{
    plist_t dictionary = libplistStateWithEntries (state.range (0));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin (dictionary, &bytes, &length);
    plist_free (dictionary);
    for (auto _ : state)
    {
        plist_t parsed = nullptr;
        plist_from_bin (bytes, length, &parsed);
        benchmark::DoNotOptimize (parsed);
        plist_free (parsed);
    }
    plist_to_bin_free (bytes);
}

// The pieces of the plug-in's side.
void platformWrite (benchmark::State& state)
{
    const PropertyList dictionary = stateWithEntries (state.range (0));
    for (auto _ : state)
    {
        auto data = Pelmora::platform::NSPropertyListSerialization::dataWithPropertyList (
            dictionary, Pelmora::platform::NSPropertyListBinaryFormat_v1_0, 0, nullptr);
        benchmark::DoNotOptimize (data.get ());
    }
}

void platformRead (benchmark::State& state)
{
    const auto data = Pelmora::platform::NSPropertyListSerialization::dataWithPropertyList (
        stateWithEntries (state.range (0)), Pelmora::platform::NSPropertyListBinaryFormat_v1_0, 0, nullptr);
    for (auto _ : state)
    {
        PropertyList parsed =
            Pelmora::platform::NSPropertyListSerialization::propertyListWithData (data.get (), 0, nullptr, nullptr);
        benchmark::DoNotOptimize (parsed);
    }
}

void dictionaryCopy (benchmark::State& state)
{
    const PropertyList dictionary = stateWithEntries (state.range (0));
    for (auto _ : state)
    {
        PropertyList copy = dictionary;
        benchmark::DoNotOptimize (copy);
    }
}

void entryCounts (benchmark::internal::Benchmark* benchmark)
{
    for (const int64_t count : kEntryCounts)
        benchmark->Arg (count);
    benchmark->Unit (benchmark::kMicrosecond);
}

BENCHMARK (getState)->Apply (entryCounts);
BENCHMARK (libplistWrite)->Apply (entryCounts);
BENCHMARK (libplistBuildAndWrite)->Apply (entryCounts);
BENCHMARK (setState)->Apply (entryCounts);
BENCHMARK (libplistRead)->Apply (entryCounts);
BENCHMARK (platformWrite)->Apply (entryCounts);
BENCHMARK (platformRead)->Apply (entryCounts);
BENCHMARK (dictionaryCopy)->Apply (entryCounts);

// Keeps each run's time per iteration, for the ratios. On a busy machine,
// run it with --benchmark_repetitions=5.
class RatioReporter : public Pelmora::Bench::KeptRunsReporter
{
public:
    void keep (const Run& run) override
    {
        nanoseconds[run.run_name.str ()] = run.GetAdjustedRealTime () * 1000.0; // reported in µs
    }

    void printSummary () override
    {
        constexpr double kTarget = 1.5;
        std::printf ("\nplug-in time / libplist time (target: at most %.1f)\n", kTarget);
        printRatio ("getState", "libplistWrite", kTarget);
        printRatio ("setState", "libplistRead", kTarget);
        std::printf ("\nthe pieces of the plug-in's side / libplist time\n");
        printRatio ("platformWrite", "libplistWrite", 0);
        printRatio ("platformRead", "libplistRead", 0);
        printRatio ("dictionaryCopy", "libplistRead", 0);
        std::printf ("\nagainst libplist building its tree from the values and writing it\n");
        printRatio ("getState", "libplistBuildAndWrite", 0);
    }

private:
    // target 0: no verdict, the ratio only.
    void printRatio (const std::string& ours, const std::string& theirs, double target) const
    {
        for (const int64_t count : kEntryCounts)
        {
            const std::string suffix = "/" + std::to_string (count);
            const auto a = nanoseconds.find (ours + suffix);
            const auto b = nanoseconds.find (theirs + suffix);
            if (a == nanoseconds.end () || b == nanoseconds.end () || b->second <= 0)
                continue;
            const double ratio = a->second / b->second;
            const char* verdict = target <= 0 ? "" : ratio <= target ? "within" : "above";
            std::printf ("  %-14s / %-21s %7lld entries: %6.2f  %s\n", ours.c_str (), theirs.c_str (),
                         static_cast<long long> (count), ratio, verdict);
        }
    }

    std::map<std::string, double> nanoseconds;
};

} // namespace

int main (int argc, char** argv)
{
    RatioReporter reporter;
    return Pelmora::Bench::runBenchmarks (argc, argv, reporter);
}
