// A render that ends before the tool can finish its file: killed outright
// (SIGKILL, or a crash), or by a second SIGINT while the first is still
// being honoured. The file it leaves must read, with the frames written up
// to then.
#include "rendertoolfixture.h"
#include "wavfile.h"

#include "rendersupport/options.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <vector>

namespace Pelmora::render::test {
namespace {

// One frame of the default format: 24-bit stereo.
constexpr uint64_t kFrameBytes = 6;
// How far the header may lag the frames written: it is brought up to date
// every 4096 frames, and the kill may come just before that.
constexpr uint64_t kMostFramesTheHeaderLags = uint64_t {2} * 4096;

uint32_t littleEndian32 (const Bytes& bytes, size_t at)
{
    return uint32_t (bytes[at]) | uint32_t (bytes[at + 1]) << 8 | uint32_t (bytes[at + 2]) << 16 |
           uint32_t (bytes[at + 3]) << 24;
}

// What the file's header says, read as any WAV reader reads it (libsndfile
// itself forgives a data chunk that claims nothing, other readers do not):
// the RIFF chunk's size, and where the data chunk starts and its size.
struct WavHeader
{
    bool found = false;
    uint64_t riffSize = 0;
    uint64_t dataStart = 0;
    uint64_t dataSize = 0;
};

WavHeader readHeader (const Bytes& file)
{
    WavHeader header;
    if (file.size () < 12)
        return header;
    header.riffSize = littleEndian32 (file, 4);
    for (size_t at = 12; at + 8 <= file.size ();)
    {
        const uint32_t size = littleEndian32 (file, at + 4);
        if (std::equal (file.begin () + long (at), file.begin () + long (at) + 4, "data"))
        {
            header.found = true;
            header.dataStart = at + 8;
            header.dataSize = size;
            break;
        }
        at += 8 + size + (size & 1);
    }
    return header;
}

class RenderToolKillTest : public RenderToolTest, public ::testing::WithParamInterface<std::vector<int>>
{
};

TEST_P (RenderToolKillTest, LeavesAFileThatReadsWithTheFramesWritten)
{
    const std::string midi = scratchFile ("notes.mid", notesOnlyMidiFile ());
    const std::string output = scratchPath ("killed.wav");
    // Ten minutes of tail: far longer than the test waits.
    auto tool = start ({midi, "-o", output, "--tail", "600"});
    ASSERT_TRUE (tool->started ());
    const auto fileSize = [&] {
        std::error_code missing;
        const auto size = std::filesystem::file_size (output, missing);
        return missing ? 0 : size;
    };
    const auto deadline = std::chrono::steady_clock::now () + std::chrono::seconds (60);
    while (fileSize () < 1000000 && std::chrono::steady_clock::now () < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    for (const int signal : GetParam ())
        tool->sendSignal (signal);
    const ToolRun result = tool->finish ();
    ASSERT_GT (fileSize (), 1000000u);

    const Bytes file = readFileBytes (output);
    const WavHeader header = readHeader (file);
    ASSERT_TRUE (header.found);
    const uint64_t dataInFile = file.size () - header.dataStart;
    EXPECT_EQ (header.riffSize + 8, header.dataStart + header.dataSize) << "the RIFF chunk ends with the data";
    EXPECT_GT (header.dataSize, 0u);
    EXPECT_LE (header.dataSize, dataInFile);
    EXPECT_LE (dataInFile - header.dataSize, kMostFramesTheHeaderLags * kFrameBytes) << "the header lags the data";

    const WavFile wav = readWavFile (output);
    ASSERT_TRUE (wav.readable) << wav.error;
    EXPECT_EQ (wav.sampleRate, kDefaultSampleRate);
    EXPECT_EQ (uint64_t (wav.frames), header.dataSize / kFrameBytes);
    EXPECT_GT (wav.peak (), 0.01) << "the note at the start is in the file";
    EXPECT_TRUE (wav.allFinite ());
    if (GetParam ().back () == SIGKILL)
    {
        EXPECT_FALSE (result.exited) << "the tool finished its file: nothing was cut off";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Kills, RenderToolKillTest, ::testing::Values (std::vector<int> {SIGKILL}, std::vector<int> {SIGINT, SIGINT}),
    [] (const auto& signals) { return std::string (signals.param.size () == 1 ? "Kill" : "SecondInt"); });

} // namespace
} // namespace Pelmora::render::test
