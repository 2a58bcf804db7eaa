/*
 * Builds the MIDI inputs of the render tests, starts the tool on them and helps judge what came
 * back. A test writes its input with scratchFile, passes the path to run for a finished result or
 * to start for a process it can signal, and then inspects the files left in the same scratch
 * directory. Both ways of launching build the command line through withBundleAndTail, so they
 * differ only in who waits for the process.
 */
#include "rendertoolfixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace Pelmora::render::test {

Bytes smallMidiFile ()
{
    Track tempoMap;
    // 500000 microseconds per quarter note is 120 beats per minute. At 480 ticks per quarter, 1920
    // ticks are 4 quarters, or 2.0 s.
    tempoMap.tempo (0, 500000).end (1920);
    Track master;
    // Ticks count from the start of the track, not from the previous event.
    master
        .at (0, {0xB0, 7, 100})   // channel volume
        .at (0, {0xB0, 64, 127})  // sustain down
        .at (1440, {0xB0, 64, 0}) // sustain up
        .end (1920);
    Track voices;
    // Bends are 14-bit with the low 7 bits first: 0x00, 0x40 is 64 * 128 = 8192, the centre. 0x48
    // gives 9216 and 0x38 gives 7168, equally far above and below it.
    voices
        .at (0, {0xE1, 0x00, 0x40}) // member channel 1: bend centre
        .at (0, {0x91, 60, 100})
        .at (240, {0xD1, 90})         // pressure
        .at (480, {0xE1, 0x00, 0x48}) // bend up
        .at (480, {0xB1, 74, 100})    // timbre
        .at (480, {0x92, 67, 80})     // member channel 2
        .at (720, {0xE2, 0x00, 0x38}) // bend down
        .at (960, {0xA2, 67, 50})     // polyphonic pressure: not sent
        .at (1200, {0x81, 60, 64})
        .at (1440, {0x82, 67, 0})
        .end (1920);
    return midiFile (1, {tempoMap, master, voices});
}

Bytes notesOnlyMidiFile ()
{
    Track track;
    // There is no tempo event, so MIDI's default of 120 beats per minute applies and the 960 ticks
    // last 1.0 s.
    track.at (0, {0x90, 64, 90}).at (480, {0x80, 64, 64}).end (960);
    return midiFile (0, {track});
}

namespace {

std::vector<std::string> withBundleAndTail (const std::vector<std::string>& arguments)
{
    // The defaults come first so that a test can pass its own --bundle or --tail after them, as
    // the interruption test does with --tail 600.
    std::vector<std::string> all = {"--bundle", builtBundlePath (), "--tail", kTestTail};
    all.insert (all.end (), arguments.begin (), arguments.end ());
    return all;
}

} // namespace

ToolRun RenderToolTest::run (const std::vector<std::string>& arguments, const ToolLaunch& launch) const
{
    return runRenderTool (withBundleAndTail (arguments), scratch, launch);
}

std::unique_ptr<RunningTool> RenderToolTest::start (const std::vector<std::string>& arguments,
                                                    const ToolLaunch& launch) const
{
    return std::make_unique<RunningTool> (withBundleAndTail (arguments), scratch, launch);
}

ToolLaunch withoutUnit (const RenderToolTest& test)
{
    const std::string empty = test.scratchPath ("no-units");
    // Does not mind an existing folder, so one test may call this for several runs.
    std::filesystem::create_directories (empty);
    ToolLaunch launch;
    launch.environment = {{"PELMORA_AUDIOUNIT_PATH", empty}, {"PELMORA_AUDIOUNIT_DEFAULT_PATHS", "0"}};
    return launch;
}

std::string RenderToolTest::scratchFile (const std::string& name, const Bytes& bytes) const
{
    std::string filePath = scratch.path (name);
    // Creates no folders: for a name such as songs/tune.mid the caller must have made songs first.
    // The stream closes on return, so the bytes are written out before the tool is started.
    std::ofstream file (filePath, std::ios::binary);
    file.write (reinterpret_cast<const char*> (bytes.data ()), static_cast<std::streamsize> (bytes.size ()));
    return filePath;
}

Bytes readFileBytes (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    // A file that cannot be opened gives empty bytes, not an error.
    return Bytes (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char> ());
}

void waitUntilFileHolds (const std::string& path, uintmax_t bytes)
{
    const auto deadline = std::chrono::steady_clock::now () + std::chrono::seconds (60);
    // The error_code overload does not throw while the tool has yet to create the file; a missing
    // file counts as 0 bytes.
    const auto size = [&] {
        std::error_code missing;
        const auto held = std::filesystem::file_size (path, missing);
        return missing ? 0 : held;
    };
    // Also returns when the time is up, without saying so; the caller's later checks have to
    // notice a file that stayed too small.
    while (size () < bytes && std::chrono::steady_clock::now () < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
}

::testing::AssertionResult cleanSuccess (const ToolRun& run)
{
    if (!run.exited)
        return ::testing::AssertionFailure ()
               << "killed by signal " << run.signal << "\nstderr: " << run.standardError;
    if (run.exitCode != 0)
        return ::testing::AssertionFailure () << "exit code " << run.exitCode << "\nstderr: " << run.standardError;
    // Warnings count as failure too, so runs that are expected to warn check the exit code
    // themselves.
    if (!run.standardError.empty ())
        return ::testing::AssertionFailure () << "unexpected error output: " << run.standardError;
    return ::testing::AssertionSuccess ();
}

} // namespace Pelmora::render::test
