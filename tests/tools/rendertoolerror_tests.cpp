// pelmora-render refusing what it cannot do: each failure ends the program
// normally (no crash) with its own non-zero exit code and exactly one line
// on the error stream that says what went wrong; the inputs are checked
// before the output file is created.
#include "rendertoolfixture.h"

#include <filesystem>
#include <functional>
#include <string>

namespace Pelmora::render::test {
namespace {

// The test compares this at position 0 of the line, so the trailing space after the colon is part
// of what must match.
constexpr const char* kLinePrefix = "pelmora-render: ";

struct ErrorCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // The arguments after --bundle and --tail, from the test's files.
    std::function<std::vector<std::string> (RenderToolTest& test)> arguments;
    // Codes go by kind of failure, not by row: the three MIDI file cases share 7, the parameter
    // and preset cases 12, the two state file cases 10.
    int exitCode;
    // A plain substring, not a pattern. It usually quotes the offending name or value, so a line
    // about some other problem does not pass.
    const char* lineContains;
    bool wavWritten; // the failure comes after the render
};

class RenderToolFailureTest : public RenderToolTest, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P (RenderToolFailureTest, EndsWithItsExitCodeAndOneLine)
{
    const ErrorCase& c = GetParam ();
    // The arguments are built only now because the table exists before any test does, while the
    // scratch paths belong to the running test.
    const ToolRun result = run (c.arguments (*this));
    // Stops here after a crash, since an exit code means nothing for a process that a signal
    // ended.
    ASSERT_TRUE (result.exited) << "killed by signal " << result.signal;
    EXPECT_EQ (result.exitCode, c.exitCode);
    const auto lines = result.errorLines ();
    // Has to be an ASSERT: the checks below index lines[0].
    ASSERT_EQ (lines.size (), 1u) << result.standardError;
    // With a start position of 0, rfind can match only at the beginning, so this is a "starts
    // with" test.
    EXPECT_EQ (lines[0].rfind (kLinePrefix, 0), 0u) << lines[0];
    EXPECT_NE (lines[0].find (c.lineContains), std::string::npos) << lines[0];
    EXPECT_EQ (result.standardError.back (), '\n');
    // Checked in both directions: a case that fails early must leave no file, and one that fails
    // after the render must leave it.
    EXPECT_EQ (std::filesystem::exists (scratchPath ("out.wav")), c.wavWritten);
}

std::vector<std::string> withOutput (RenderToolTest& test, std::vector<std::string> arguments)
{
    // The same name the test looks for afterwards; another name here would make the check for an
    // absent file pass without testing anything.
    arguments.insert (arguments.end (), {"--output", test.scratchPath ("out.wav")});
    return arguments;
}

const ErrorCase kErrorCases[] = {
    {"MissingBundle",
     [] (RenderToolTest& test) {
         // run already puts --bundle with the built bundle in front, so this case also relies on
         // the later --bundle being the one that counts.
         return withOutput (test, {"--bundle", test.scratchPath ("Missing.vst3")});
     },
     3, "no bundle at", false},
    {"FolderThatIsNoBundle",
     [] (RenderToolTest& test) {
         // The folder exists, which moves the failure from "no bundle" (3) to "cannot load" (4).
         std::filesystem::create_directory (test.scratchPath ("Empty.vst3"));
         return withOutput (test, {"--bundle", test.scratchPath ("Empty.vst3")});
     },
     4, "cannot load", false},
    {"MissingMidiFile",
     [] (RenderToolTest& test) {
         return withOutput (test, {"--midi", test.scratchPath ("missing.mid")});
     },
     7, "missing.mid", false},
    {"MidiFileThatIsNoMidi",
     [] (RenderToolTest& test) {
         return withOutput (test, {"--midi", test.scratchFile ("text.mid", {'n', 'o', 't', ' ', 'M', 'I', 'D', 'I'})});
     },
     7, "text.mid", false},
    {"MidiFileThatIsOnlyAHeader",
     [] (RenderToolTest& test) {
         Bytes file = smallMidiFile ();
         // A MIDI header chunk is 4 bytes of id, 4 of length and 6 of data, so 14 bytes keep it
         // whole and drop every track it announces.
         file.resize (14);
         return withOutput (test, {test.scratchFile ("header.mid", file)});
     },
     7, "header.mid", false},
    {"UnknownParameter",
     [] (RenderToolTest& test) {
         return withOutput (test, {"--set", "Loudness=3"});
     },
     12, "no parameter \"Loudness\"", false},
    {"ParameterValueOutOfRange",
     [] (RenderToolTest& test) {
         // A well-formed number, so it is the range that is refused. The message must repeat the
         // text as typed, 1e6 and not 1000000.
         return withOutput (test, {"--set", "Volume=1e6"});
     },
     12, "cannot set \"Volume\" to '1e6'", false},
    {"NormalizedValueAboveOne",
     [] (RenderToolTest& test) {
         return withOutput (test, {"--set-normalized", "0x1D=1.5"});
     },
     12, "from 0 to 1", false},
    {"PresetThatIsNone",
     [] (RenderToolTest& test) {
         return withOutput (test, {"--preset", "99"});
     },
     12, "'99'", false},
    {"UnknownClass",
     [] (RenderToolTest& test) {
         return withOutput (test, {"--class", "Pelmora (Mono)"});
     },
     6, "no class \"Pelmora (Mono)\"", false},
    {"OutputInAMissingFolder",
     [] (RenderToolTest& test) {
         // Leaves out withOutput because the output path is itself what is being tested.
         return std::vector<std::string> {"--output", test.scratchPath ("missing/out.wav")};
     },
     8, "missing/out.wav", false},
    {"OutputInsideAFile",
     [] (RenderToolTest& test) {
         // A regular file stands where the path needs a folder, so the parent exists but cannot
         // hold out.wav.
         test.scratchFile ("plain", Bytes {1});
         return std::vector<std::string> {"--output", test.scratchPath ("plain/out.wav")};
     },
     8, "plain/out.wav", false},
    {"MissingStateFile",
     [] (RenderToolTest& test) {
         return withOutput (test, {"--load-state", test.scratchPath ("none.state")});
     },
     10, "none.state", false},
    {"StateFileInAMissingFolder",
     [] (RenderToolTest& test) {
         // The only row that expects the WAV file: the state is saved after the render, so this
         // failure comes too late to prevent it.
         return withOutput (test, {"--save-state", test.scratchPath ("missing/saved.state")});
     },
     10, "missing/saved.state", true},
    {"UnknownOption",
     [] (RenderToolTest& test) {
         return withOutput (test, {"--loudness", "11"});
     },
     2, "--loudness", false},
};

INSTANTIATE_TEST_SUITE_P (Failures, RenderToolFailureTest, ::testing::ValuesIn (kErrorCases),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

} // namespace
} // namespace Pelmora::render::test
