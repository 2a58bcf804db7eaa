// Render speed of the reference instrument's engine: frames per second with
// eight sounding voices, at small and large blocks.
#include "engine/referenceengine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using Pelmora::reference::ReferenceEngine;

constexpr double kSampleRate = 48000.0;
constexpr int kSoundingVoices = 8;

void startVoices (ReferenceEngine& engine)
{
    for (int i = 0; i < kSoundingVoices; ++i)
    {
        // One note per channel, as under MPE, each with a bend of its own.
        const uint8_t noteOn[] {static_cast<uint8_t> (0x90 | i), static_cast<uint8_t> (48 + 3 * i), 100};
        engine.handleMidi (noteOn, 3);
        engine.setParameter (Pelmora::reference::channelControlAddress (i, Pelmora::reference::kPitchBendSlot),
                             8192.f + 300.f * static_cast<float> (i));
    }
}

void referenceEngineRender (benchmark::State& state)
{
    const int frames = static_cast<int> (state.range (0));
    ReferenceEngine engine;
    engine.prepare (kSampleRate, frames);
    startVoices (engine);
    std::vector<float> left (static_cast<size_t> (frames)), right (static_cast<size_t> (frames));

    for (auto _ : state)
    {
        engine.render (left.data (), right.data (), frames);
        benchmark::DoNotOptimize (left.data ());
        benchmark::DoNotOptimize (right.data ());
        benchmark::ClobberMemory ();
    }
    if (engine.activeVoiceCount () != kSoundingVoices)
        state.SkipWithError ("voices stopped sounding");

    const auto renderedFrames = static_cast<double> (state.iterations ()) * frames;
    state.SetItemsProcessed (static_cast<int64_t> (renderedFrames));
    state.counters["frames/s"] = benchmark::Counter (renderedFrames, benchmark::Counter::kIsRate);
    state.counters["x realtime"] = benchmark::Counter (renderedFrames / kSampleRate, benchmark::Counter::kIsRate);
}

BENCHMARK (referenceEngineRender)->ArgName ("frames")->Arg (64)->Arg (512);

} // namespace
