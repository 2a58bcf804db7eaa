// What HostedUnit::render costs over calling the hosted unit's render block
// directly. Two instances of the installed reference instrument, each with
// the same eight held notes at 48 kHz, render in blocks of 64 and 512
// frames: one through its render block, taken once after allocation as a
// host would, the other through a HostedUnit around it.
//
// directRender and hostedUnitRender measure each path on its own.
// wrapperCost measures both in the same rounds, alternating which goes
// first, so that drift of the machine's speed falls on both alike; the
// median of its rounds' ratios is the figure the summary at the end judges.
// directAgainstDirect does the same with two direct instances: the ratio a
// cost of nothing gets on this machine. For steadier figures on a busy
// machine, run with --benchmark_repetitions=5 (the medians are used) or a
// longer --benchmark_min_time.
#include "hostedunit.h"
#include "interleavedrounds.h"
#include "keptrunsreporter.h"

#include "platform/auaudiounit.h"
#include "platform/avaudioformat.h"
#include "platform/coreaudiotypes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace Pelmora::platform;

constexpr AudioComponentDescription kReferenceDescription {fourCharCode ("aumu"), fourCharCode ("ymFM"),
                                                           fourCharCode ("vLMx"), 0, 0};
constexpr int32_t kLoadTimeoutMs = 60000;
constexpr double kSampleRate = 48000.0;
constexpr int32_t kMaxFrames = 512;
constexpr int32_t kChannels = 2; // out; the processor allocates as many in
constexpr int32_t kBlockSizes[] {64, 512};
constexpr int kSoundingVoices = 8;
// Half a second: every voice is past its attack and decay when measuring.
constexpr int32_t kWarmUpFrames = 24000;
// Frames each path renders per round of wrapperCost: about a millisecond.
constexpr int32_t kRoundFrames = 2048;
// A held note is far louder than this.
constexpr float kSilence = 1.e-4f;
// The wrapper may cost at most 1% at this block size.
constexpr int32_t kTargetBlockSize = 512;
constexpr double kTargetRatio = 1.01;

// The counter of directRender and hostedUnitRender.
constexpr const char* kRenderRate = "frames/s";
// The paths' names in the counters of the interleaved measurements.
constexpr const char* kDirectName = "direct";
constexpr const char* kWrappedName = "wrapped";
constexpr const char* kSecondDirectName = "direct again";
constexpr const char* kFastestRatio = "fastest ratio";

std::string rateCounter (const std::string& path)
{
    return path + " " + kRenderRate;
}

std::string ratioCounter (const std::string& path)
{
    return path + "/" + kDirectName;
}

// The caller's stereo output, as a host's output bus hands it over.
class StereoOutput
{
public:
    StereoOutput () : left (size_t (kMaxFrames)), right (size_t (kMaxFrames)) {}
    StereoOutput (const StereoOutput&) = delete;
    StereoOutput& operator= (const StereoOutput&) = delete;
    float** channels () { return pointers; }
    float peak (int32_t frames) const
    {
        float largest = 0.f;
        for (int32_t i = 0; i < frames; ++i)
            largest = std::max ({largest, std::fabs (left[size_t (i)]), std::fabs (right[size_t (i)])});
        return largest;
    }
    bool sameAs (const StereoOutput& other, int32_t frames) const
    {
        return std::equal (left.begin (), left.begin () + frames, other.left.begin ()) &&
               std::equal (right.begin (), right.begin () + frames, other.right.begin ());
    }

private:
    std::vector<float> left, right;
    float* pointers[2] {left.data (), right.data ()};
};

// An AudioBufferList with room for both channels.
struct StereoBufferList
{
    uint32_t mNumberBuffers;
    AudioBuffer mBuffers[kChannels];
};
static_assert (offsetof (StereoBufferList, mBuffers) == offsetof (AudioBufferList, mBuffers),
               "StereoBufferList must be laid out as an AudioBufferList");

// The reference unit driven the way a host drives it without a wrapper:
// instantiated through the registry, formats set, resources allocated, the
// render and MIDI blocks taken once and called.
class DirectUnit
{
public:
    DirectUnit ()
    {
        StrongRef<NSError> error;
        unit = AUAudioUnit::initWithComponentDescription (kReferenceDescription,
                                                          kAudioComponentInstantiation_LoadInProcess, &error);
        if (!unit || unit->outputBusses ()->count () == 0)
            return;
        const auto format =
            AVAudioFormat::initStandardFormatWithSampleRate (kSampleRate, AVAudioChannelCount (kChannels));
        if (!unit->outputBusses ()->objectAtIndexedSubscript (0)->setFormat (format.get (), &error))
            return;
        unit->setMaximumFramesToRender (AUAudioFrameCount (kMaxFrames));
        if (!unit->allocateRenderResourcesAndReturnError (&error))
            return;
        allocated = true;
        renderBlock = unit->renderBlock ();
        midiBlock = unit->scheduleMIDIEventBlock ();
        timeStamp.mFlags = kAudioTimeStampSampleTimeValid;
    }
    ~DirectUnit ()
    {
        if (allocated)
            unit->deallocateRenderResources ();
    }

    bool ready () const { return renderBlock && midiBlock; }

    // At the first frame of the next block.
    void scheduleMIDI (const uint8_t* bytes, int32_t length)
    {
        midiBlock (AUEventSampleTime (timeStamp.mSampleTime), 0, NSInteger (length), bytes);
    }

    bool render (StereoOutput& output, int32_t frames)
    {
        const uint32_t byteSize = uint32_t (frames) * sizeof (float);
        float** channels = output.channels ();
        StereoBufferList buffers {kChannels, {{1, byteSize, channels[0]}, {1, byteSize, channels[1]}}};
        AudioUnitRenderActionFlags flags = 0;
        const AUAudioUnitStatus status = renderBlock (&flags, &timeStamp, AUAudioFrameCount (frames), 0,
                                                      reinterpret_cast<AudioBufferList*> (&buffers), nullptr);
        timeStamp.mSampleTime += double (frames);
        return status == noErr;
    }

private:
    StrongRef<AUAudioUnit> unit;
    bool allocated {false};
    AURenderBlock renderBlock;
    AUScheduleMIDIEventBlock midiBlock;
    AudioTimeStamp timeStamp {};
};

// The same unit through a HostedUnit, called as the processor calls it: an
// instrument has no input bus, so no inputs.
class WrappedUnit
{
public:
    WrappedUnit ()
    {
        ok = hostedUnit
                 .loadUnit (kReferenceDescription.componentType, kReferenceDescription.componentSubType,
                            kReferenceDescription.componentManufacturer, kLoadTimeoutMs)
                 .loaded () &&
             hostedUnit.allocateRenderResources (kMaxFrames, kChannels, kChannels, kSampleRate);
    }
    ~WrappedUnit () { hostedUnit.deallocateRenderResources (); }

    bool ready () const { return ok; }

    // At the first frame of the next block, as on the direct path.
    void scheduleMIDI (const uint8_t* bytes, int32_t length) { hostedUnit.scheduleMIDI (bytes, length, 0); }

    bool render (StereoOutput& output, int32_t frames)
    {
        return hostedUnit.render (nullptr, 0, output.channels (), kChannels, frames);
    }

private:
    Pelmora::HostedUnit hostedUnit;
    bool ok {false};
};

// One path of the measurement: a unit with its notes held and its output.
template <class Unit>
class SoundingUnit
{
public:
    SoundingUnit ()
    {
        if (!unit.ready ())
            return;
        for (int i = 0; i < kSoundingVoices; ++i)
        {
            // One note per channel, as under MPE.
            const uint8_t noteOn[] {uint8_t (0x90 | i), uint8_t (48 + 3 * i), 100};
            unit.scheduleMIDI (noteOn, 3);
        }
        ok = true;
        for (int32_t frames = 0; frames < kWarmUpFrames; frames += kMaxFrames)
            renderBlock (kMaxFrames);
    }

    const StereoOutput& lastOutput () const { return output; }

    void renderBlock (int32_t frames) { ok = unit.render (output, frames) && ok; }
    void renderBlocks (int32_t frames, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            renderBlock (frames);
            benchmark::DoNotOptimize (output.channels ()[0][0]);
            benchmark::ClobberMemory ();
        }
    }

    // Why the measurement is not valid, or null.
    const char* fault (int32_t frames) const
    {
        if (!ok)
            return "the unit was not found, could not be prepared or failed to render";
        if (output.peak (frames) < kSilence)
            return "the voices stopped sounding";
        return nullptr;
    }

private:
    Unit unit;
    StereoOutput output;
    bool ok {false};
};

template <class Unit>
void measureRender (benchmark::State& state)
{
    const auto frames = int32_t (state.range (0));
    SoundingUnit<Unit> unit;
    if (const char* fault = unit.fault (frames))
        return state.SkipWithError (fault);
    for (auto _ : state)
        unit.renderBlocks (frames, 1);
    if (const char* fault = unit.fault (frames))
        return state.SkipWithError (fault);
    const double renderedFrames = double (state.iterations ()) * frames;
    state.counters[kRenderRate] = benchmark::Counter (renderedFrames, benchmark::Counter::kIsRate);
}

void directRender (benchmark::State& state)
{
    measureRender<DirectUnit> (state);
}

void hostedUnitRender (benchmark::State& state)
{
    measureRender<WrappedUnit> (state);
}

// One iteration is one round: kRoundFrames through each of the two paths,
// the order swapped every round. Both units render the same blocks from the
// same start, so they must end with the same audio. Counters: each path's
// frames per second in its fastest round, the median of the rounds' ratios
// (second over first) and the ratio of the fastest rounds.
template <class First, class Second>
void measureInterleaved (benchmark::State& state, const std::string& secondName)
{
    const auto frames = int32_t (state.range (0));
    const int32_t blocksPerRound = std::max (kRoundFrames / frames, int32_t (1));
    SoundingUnit<First> first;
    SoundingUnit<Second> second;
    for (const char* fault : {first.fault (frames), second.fault (frames)})
        if (fault)
            return state.SkipWithError (fault);

    const Pelmora::Bench::InterleavedTimes times = Pelmora::Bench::timeInterleavedRounds (
        state, [&] { first.renderBlocks (frames, blocksPerRound); },
        [&] { second.renderBlocks (frames, blocksPerRound); });
    for (const char* fault : {first.fault (frames), second.fault (frames)})
        if (fault)
            return state.SkipWithError (fault);
    if (!first.lastOutput ().sameAs (second.lastOutput (), frames))
        return state.SkipWithError ("the two paths rendered different audio");

    const double fastestFirst = Pelmora::Bench::fastest (times.firstSeconds);
    const double fastestSecond = Pelmora::Bench::fastest (times.secondSeconds);
    const double roundFrames = double (blocksPerRound) * frames;
    state.counters[rateCounter (kDirectName)] = roundFrames / fastestFirst;
    state.counters[rateCounter (secondName)] = roundFrames / fastestSecond;
    state.counters[ratioCounter (secondName)] = Pelmora::Bench::median (times.ratios);
    state.counters[kFastestRatio] = fastestSecond / fastestFirst;
}

// The wrapper's cost: HostedUnit::render over the direct call.
void wrapperCost (benchmark::State& state)
{
    measureInterleaved<DirectUnit, WrappedUnit> (state, kWrappedName);
}

// The measurement's own floor: two instances called directly, which differ
// only in where their memory lies. Its ratios show how far from 1 a ratio
// can be for no cost at all.
void directAgainstDirect (benchmark::State& state)
{
    measureInterleaved<DirectUnit, DirectUnit> (state, kSecondDirectName);
}

void blockSizes (benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName ("frames");
    for (const int32_t frames : kBlockSizes)
        benchmark->Arg (frames);
}

BENCHMARK (directRender)->Apply (blockSizes);
BENCHMARK (hostedUnitRender)->Apply (blockSizes);
BENCHMARK (wrapperCost)->Apply (blockSizes)->UseManualTime ();
BENCHMARK (directAgainstDirect)->Apply (blockSizes)->UseManualTime ();

// Keeps the figures of each run and prints the wrapper's cost at the end.
class WrapperCostReporter : public Pelmora::Bench::KeptRunsReporter
{
public:
    void keep (const Run& run) override { figures[run.run_name.function_name + "/" + run.run_name.args] = run; }

    void printSummary () override
    {
        std::printf ("\nHostedUnit::render against the unit's own render block, %d voices, %.0f Hz\n",
                     kSoundingVoices, kSampleRate);
        std::printf ("frames  direct frames/s  wrapped frames/s  wrapped/direct  fastest rounds  separate runs"
                     "  floor\n");
        for (const int32_t frames : kBlockSizes)
        {
            const std::string args = "frames:" + std::to_string (frames);
            const Run* cost = find ("wrapperCost/" + args);
            if (!cost)
                continue;
            const Run* floor = find ("directAgainstDirect/" + args);
            const double ratio = counter (*cost, ratioCounter (kWrappedName));
            std::printf ("%6d  %15.0f  %16.0f  %14.4f  %14.4f  %13.4f  %5.4f", frames,
                         counter (*cost, rateCounter (kDirectName)), counter (*cost, rateCounter (kWrappedName)),
                         ratio, counter (*cost, kFastestRatio), separateRatio (args),
                         floor ? counter (*floor, ratioCounter (kSecondDirectName)) : 0.0);
            if (frames == kTargetBlockSize)
                std::printf ("  %s the target of %.2f", ratio <= kTargetRatio ? "within" : "ABOVE", kTargetRatio);
            std::printf ("\n");
        }
        std::printf ("wrapped/direct: the median of the interleaved rounds' ratios (wrapperCost); fastest rounds:\n"
                     "the ratio of each path's fastest round; separate runs: hostedUnitRender's time over\n"
                     "directRender's, not interleaved; floor: the median ratio of two direct instances\n"
                     "(directAgainstDirect), what the machine makes of no cost at all. 0: not run.\n");
    }

private:
    const Run* find (const std::string& name) const
    {
        const auto found = figures.find (name);
        return found == figures.end () ? nullptr : &found->second;
    }

    static double counter (const Run& run, const std::string& name)
    {
        const auto found = run.counters.find (name);
        return found == run.counters.end () ? 0.0 : double (found->second);
    }

    double separateRatio (const std::string& args) const
    {
        const Run* direct = find ("directRender/" + args);
        const Run* wrapped = find ("hostedUnitRender/" + args);
        if (!direct || !wrapped || counter (*wrapped, kRenderRate) <= 0.0)
            return 0.0;
        return counter (*direct, kRenderRate) / counter (*wrapped, kRenderRate);
    }

    std::map<std::string, Run> figures;
};

} // namespace

int main (int argc, char** argv)
{
    WrapperCostReporter reporter;
    return Pelmora::Bench::runBenchmarks (argc, argv, reporter);
}
