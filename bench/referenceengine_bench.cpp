// Render cost of the reference instrument's engine and how it grows with
// the voices sounding: an engine with N voices against one with a single
// voice, rendered in interleaved rounds of the same run (so that the
// machine's drift falls on both), at 64- and 512-frame blocks, for N = 1, 8,
// 16, 32 (the default limit) and 64 (the largest).
//
// Counters: "ratio" is the median of N-voice time over 1-voice time per
// round; "per voice" is what each voice beyond the first adds, in units of
// the one-voice render ((ratio - 1) / (N - 1)); "us/voice/block" the same in
// microseconds for one block; "x realtime" the N-voice engine's speed.
#include "interleavedrounds.h"

#include "engine/referenceengine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Pelmora::reference::ReferenceEngine;

constexpr double kSampleRate = 48000.0;
constexpr int kBlocksPerRound = 16;

// voices sounding notes, one per channel in turn as under MPE, each channel
// with a bend of its own; held, so that they sound for the whole run.
std::unique_ptr<ReferenceEngine> engineWithVoices (int voices, int frames)
{
    auto engine = std::make_unique<ReferenceEngine> ();
    engine->prepare (kSampleRate, frames);
    engine->setParameter (Pelmora::reference::kPolyphony, static_cast<float> (voices));
    for (int i = 0; i < voices; ++i)
    {
        const int channel = i % Pelmora::reference::kChannelCount;
        const uint8_t noteOn[] {static_cast<uint8_t> (0x90 | channel), static_cast<uint8_t> (36 + i), 100};
        engine->handleMidi (noteOn, 3);
        engine->setParameter (Pelmora::reference::channelControlAddress (channel, Pelmora::reference::kPitchBendSlot),
                              8192.f + 300.f * static_cast<float> (channel));
    }
    return engine;
}

void renderBlocks (ReferenceEngine& engine, std::vector<float>& left, std::vector<float>& right, int frames)
{
    for (int block = 0; block < kBlocksPerRound; ++block)
    {
        engine.render (left.data (), right.data (), frames);
        benchmark::DoNotOptimize (left.data ());
        benchmark::DoNotOptimize (right.data ());
        benchmark::ClobberMemory ();
    }
}

void referenceEngineVoices (benchmark::State& state)
{
    const int frames = static_cast<int> (state.range (0));
    const int voices = static_cast<int> (state.range (1));
    const auto single = engineWithVoices (1, frames);
    const auto many = engineWithVoices (voices, frames);
    std::vector<float> left (static_cast<size_t> (frames)), right (static_cast<size_t> (frames));

    const Pelmora::Bench::InterleavedTimes times = Pelmora::Bench::timeInterleavedRounds (
        state, [&] { renderBlocks (*single, left, right, frames); },
        [&] { renderBlocks (*many, left, right, frames); });
    if (single->activeVoiceCount () != 1 || many->activeVoiceCount () != voices)
        return state.SkipWithError ("voices stopped sounding");

    const double ratio = Pelmora::Bench::median (times.ratios);
    const double singleBlockSeconds = Pelmora::Bench::median (times.firstSeconds) / kBlocksPerRound;
    const double roundFrames = double (kBlocksPerRound) * frames;
    state.counters["ratio"] = ratio;
    if (voices > 1)
    {
        state.counters["per voice"] = (ratio - 1.0) / (voices - 1);
        state.counters["us/voice/block"] = 1e6 * singleBlockSeconds * (ratio - 1.0) / (voices - 1);
    }
    state.counters["x realtime"] = roundFrames / kSampleRate / Pelmora::Bench::fastest (times.secondSeconds);
}

BENCHMARK (referenceEngineVoices)
    ->ArgNames ({"frames", "voices"})
    ->ArgsProduct ({{64, 512}, {1, 8, 16, 32, 64}})
    ->UseManualTime ();

} // namespace
