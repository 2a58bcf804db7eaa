// What the tests of the pelmora-render program share: a scratch directory
// per test, the tool run with the built bundle, and the small MIDI file the
// renders play.
#pragma once

#include "scratchdirectory.h"
#include "smfbuilder.h"
#include "toolprocess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Pelmora::render::test {

// The small file: 2.0 s at 120 beats per minute, notes on two member
// channels with their own pitch bend, pressure and timbre, the sustain
// pedal and the volume on channel 0.
constexpr double kSmallFileSeconds = 2.0;
Bytes smallMidiFile ();
// One note on channel 0 and nothing else: a render of it moves no
// parameter.
Bytes notesOnlyMidiFile ();

// Every test renders this much tail, to keep the renders short.
constexpr const char* kTestTail = "0.25";
constexpr double kTestTailSeconds = 0.25;

class RenderToolTest : public ::testing::Test
{
public:
    void SetUp () override { ASSERT_TRUE (scratch.valid ()); }

    // The tool with --bundle of this build and --tail kTestTail, then the
    // arguments.
    ToolRun run (const std::vector<std::string>& arguments, const ToolLaunch& launch = {}) const;
    // The same, started and left running.
    std::unique_ptr<RunningTool> start (const std::vector<std::string>& arguments,
                                        const ToolLaunch& launch = {}) const;

    std::string scratchPath (const std::string& name) const { return scratch.path (name); }
    // Writes bytes into a scratch file and gives its path.
    std::string scratchFile (const std::string& name, const Bytes& bytes) const;

private:
    ScratchDirectory scratch;
};

Bytes readFileBytes (const std::string& path);

// Waits until the file at path holds at least this many bytes, for at most
// a minute: a render writing it is then well under way.
void waitUntilFileHolds (const std::string& path, uintmax_t bytes);

// Launch settings under which the plug-in finds no audio unit: the unit
// search sees only an empty folder.
ToolLaunch withoutUnit (const RenderToolTest& test);

// A run that exited normally with status 0 and printed nothing on the
// error stream.
::testing::AssertionResult cleanSuccess (const ToolRun& run);

} // namespace Pelmora::render::test
