// pelmora-render run as a process: the demo phrase and a small MIDI file
// rendered into WAV files that libsndfile reads, with the length the piece
// and its tail take at the chosen rate, the chosen sample format, only
// finite samples and a level well above silence, and the summary line
// naming the file; and the same samples whatever the block size, since
// every event reaches the plug-in at its own sample offset.
#include "rendertoolfixture.h"
#include "wavfile.h"

#include "rendersupport/blockscheduler.h"
#include "rendersupport/demophrase.h"
#include "rendersupport/options.h"

#include <sndfile.h>

#include <cstdio>
#include <string>

namespace Pelmora::render::test {
namespace {

constexpr int kStereo = 2;
// -40 dBFS: the instrument playing, not noise or a denormal tail.
constexpr double kAudiblePeak = 0.01;

// The summary begins "wrote PATH: SECONDS s, peak"; with -v it is
// "wrote PATH: SECONDS s at RATE Hz, peak ..., N parameter changes reported
// by the unit".
void expectSummary (const ToolRun& run, const std::string& output, int64_t frames, int sampleRate, bool verbose)
{
    char expected[128];
    if (verbose)
        std::snprintf (expected, sizeof (expected), ": %.2f s at %d Hz, peak ",
                       static_cast<double> (frames) / sampleRate, sampleRate);
    else
        std::snprintf (expected, sizeof (expected), ": %.2f s, peak ", static_cast<double> (frames) / sampleRate);
    EXPECT_NE (run.standardOutput.find ("wrote " + output + expected), std::string::npos) << run.standardOutput;
    EXPECT_NE (run.standardOutput.find ("x real time"), std::string::npos) << run.standardOutput;
    EXPECT_EQ (run.standardOutput.find ("reported by the unit") != std::string::npos, verbose) << run.standardOutput;
}

void expectWav (const std::string& output, int64_t frames, int sampleRate, int subformat)
{
    const WavFile wav = readWavFile (output);
    ASSERT_TRUE (wav.readable) << wav.error;
    EXPECT_EQ (wav.format, SF_FORMAT_WAV | subformat);
    EXPECT_EQ (wav.channels, kStereo);
    EXPECT_EQ (wav.sampleRate, sampleRate);
    EXPECT_EQ (wav.frames, frames);
    EXPECT_TRUE (wav.allFinite ());
    EXPECT_GT (wav.peak (), kAudiblePeak);
}

TEST_F (RenderToolTest, TheDemoPhraseFillsAWavFileOfItsLengthAndTail)
{
    const std::string output = scratchPath ("demo.wav");
    const ToolRun result = run ({"--output", output});
    ASSERT_TRUE (cleanSuccess (result));

    const int64_t frames =
        framesForDuration (makeDemoPhrase ().durationSeconds + kTestTailSeconds, kDefaultSampleRate);
    expectWav (output, frames, kDefaultSampleRate, SF_FORMAT_PCM_24);
    expectSummary (result, output, frames, kDefaultSampleRate, false);
}

struct MidiRenderCase
{
    const char* name;
    const char* className;
    int sampleRate;
    int blockSize;
    bool floatSamples;
    bool shortOptions; // the file as positional argument, -o, -r and -v
};

class RenderToolMidiTest : public RenderToolTest, public ::testing::WithParamInterface<MidiRenderCase>
{
};

TEST_P (RenderToolMidiTest, ASmallMidiFileFillsAWavFileOfItsLengthAndTail)
{
    const MidiRenderCase& c = GetParam ();
    const std::string midi = scratchFile ("small.mid", smallMidiFile ());
    const std::string output = scratchPath ("small.wav");
    std::vector<std::string> arguments =
        c.shortOptions ? std::vector<std::string> {midi, "-o", output, "-r", std::to_string (c.sampleRate), "-v"}
                       : std::vector<std::string> {
                             "--midi", midi, "--output", output, "--sample-rate", std::to_string (c.sampleRate)};
    arguments.insert (arguments.end (), {"--class", c.className, "--block-size", std::to_string (c.blockSize)});
    if (c.floatSamples)
        arguments.push_back ("--float");
    const ToolRun result = run (arguments);
    ASSERT_TRUE (cleanSuccess (result));

    const int64_t frames = framesForDuration (kSmallFileSeconds + kTestTailSeconds, c.sampleRate);
    expectWav (output, frames, c.sampleRate, c.floatSamples ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24);
    expectSummary (result, output, frames, c.sampleRate, c.shortOptions);
}

// Block sizes that divide the length and ones that leave a short last block.
const MidiRenderCase kMidiRenderCases[] = {
    {"MpeDefaults", "Pelmora (MPE)", 48000, 512, false, false},
    {"PlainFloatAt44100InOddBlocks", "Pelmora", 44100, 333, true, true},
    {"MpeAt96000InLargeBlocks", "Pelmora (MPE)", 96000, 8192, false, true},
    {"MpeInBlocksOfOneFrame", "Pelmora (MPE)", 8000, 1, true, false},
};

INSTANTIATE_TEST_SUITE_P (Renders, RenderToolMidiTest, ::testing::ValuesIn (kMidiRenderCases),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

TEST_F (RenderToolTest, TheBlockSizeDoesNotChangeASample)
{
    const std::string midi = scratchFile ("small.mid", smallMidiFile ());
    auto render = [&] (int blockSize) {
        const std::string output = scratchPath ("blocks" + std::to_string (blockSize) + ".wav");
        EXPECT_TRUE (cleanSuccess (run ({"--midi", midi, "--output", output, "--float", "--block-size",
                                         std::to_string (blockSize)})));
        return readWavFile (output);
    };
    const WavFile reference = render (kDefaultBlockSize);
    ASSERT_TRUE (reference.readable) << reference.error;
    ASSERT_GT (reference.peak (), kAudiblePeak);
    for (int blockSize : {1, 37, 64, 4096, kMaximumBlockSize})
    {
        const WavFile wav = render (blockSize);
        ASSERT_TRUE (wav.readable) << wav.error;
        EXPECT_TRUE (wav.samples == reference.samples) << "block size " << blockSize;
    }
}

} // namespace
} // namespace Pelmora::render::test
