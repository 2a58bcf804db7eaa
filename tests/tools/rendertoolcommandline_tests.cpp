// pelmora-render's command line with the habits of Unix tools, each run as a
// process: "--" ends the options, "-" is the standard input, short flags
// group, several MIDI files render in one run, a closed pipe (for the WAV
// stream or the messages) ends the tool quietly, binary output and input are not taken from a terminal, class
// names match in any letter case, the gain option, the limits named in
// their messages, and the progress bar of an interrupted render.
#include "rendertoolfixture.h"
#include "wavfile.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <regex>

namespace Pelmora::render::test {
namespace {

// Starts each line of error text checked here, the closing tally of a run over several files
// included.
constexpr const char* kLinePrefix = "pelmora-render: ";
// Expected when the command line itself is refused, before a MIDI file's content comes into
// question.
constexpr int kExitUsage = 2;
// Also the exit code of a run over several files in which one could not be read, even when the
// others rendered.
constexpr int kExitMidiUnreadable = 7;

bool contains (const std::string& text, const std::string& part)
{
    return text.find (part) != std::string::npos;
}

// The cast keeps the fraction: 108000 frames at 48000 Hz give 2.25 s. A sample rate of zero gives
// 0.0 instead of a division by zero, so a length check on such a file simply fails.
double seconds (const WavFile& wav)
{
    return wav.sampleRate > 0 ? static_cast<double> (wav.frames) / wav.sampleRate : 0.0;
}

// A track whose second event lies one tick past the longest track a file
// may hold.
Bytes tooLongFile ()
{
    Track track;
    // 0x0FFFFFFF is 268435455, the largest delta time that four bytes of a MIDI file can hold. The
    // second event adds a delta of 1, so each delta is valid alone and only their sum, 268435456,
    // passes the limit.
    track.at (0x0FFFFFFF, {0x90, 64, 90}).at (0x10000000, {0x80, 64, 64}).end (0x10000000);
    return midiFile (0, {track});
}

// The command lines the tool refuses, each with its exit code and a part of
// its one line of error.
struct Refusal
{
    const char* name;
    // A function rather than a ready list, because the table below is built before any test runs,
    // while the scratch files and paths belong to the running test that is passed in.
    std::function<std::vector<std::string> (const RenderToolTest&)> arguments;
    ToolLaunch launch;
    int exitCode;
    // Looked for anywhere in the error line, so it need not repeat the prefix or the whole text.
    const char* message;
};

ToolLaunch terminalOutput ()
{
    ToolLaunch launch;
    launch.standardOutputIsTerminal = true;
    return launch;
}

ToolLaunch terminalInput ()
{
    ToolLaunch launch;
    launch.standardInputIsTerminal = true;
    return launch;
}

// Lets a table entry write its input file at the moment its arguments are built, and put the
// resulting path straight into them.
std::string smallFile (const RenderToolTest& test, const std::string& name)
{
    return test.scratchFile (name, smallMidiFile ());
}

// Each name becomes part of a test's name, so it must be unique and made of letters, digits or
// underscores. An empty launch, {}, runs the tool with the default streams and folder.
const Refusal kRefusals[] = {
    {"StreamToATerminal",
     [] (const RenderToolTest&) {
         // No MIDI file is named, yet the complaint expected is the one about the terminal. The
         // gain and flag group entries likewise expect their own error, not one about a missing
         // input.
         return std::vector<std::string> {"-o", "-"};
     },
     terminalOutput (), kExitUsage,
     "the standard output is a terminal; pipe it (-o - | aplay) or name a file (-o song.wav)"},
    {"MidiFromATerminal", [] (const RenderToolTest&) { return std::vector<std::string> {"-"}; }, terminalInput (),
     kExitUsage, "the standard input, which is a terminal; pipe one in (- < song.mid)"},
    {"StandardInputTwice",
     [] (const RenderToolTest&) {
         // The second dash comes after the end of the options and still has to count as the
         // standard input, not as a file of that name.
         return std::vector<std::string> {"-", "--", "-"};
     },
     {},
     kExitUsage,
     "the standard input (-) can be read once only"},
    {"SeveralFilesToOneWav",
     [] (const RenderToolTest& t) {
         return std::vector<std::string> {smallFile (t, "a.mid"), smallFile (t, "b.mid"), "-o",
                                          t.scratchPath ("x.wav")};
     },
     {},
     kExitUsage,
     "with several MIDI files, -o names a folder to write them into"},
    {"SeveralFilesToOneStream",
     [] (const RenderToolTest& t) {
         return std::vector<std::string> {smallFile (t, "a.mid"), smallFile (t, "b.mid"), "-o", "-"};
     },
     {},
     kExitUsage,
     "-o - takes one MIDI file"},
    {"TwoFilesOneOutputName",
     [] (const RenderToolTest& t) {
         // The folders must exist before the files are written into them. Both inputs share the
         // stem \"song\", so in the one output folder, the scratch folder itself, they would
         // collide on song.wav.
         std::filesystem::create_directories (t.scratchPath ("one"));
         std::filesystem::create_directories (t.scratchPath ("two"));
         return std::vector<std::string> {smallFile (t, "one/song.mid"), smallFile (t, "two/song.mid"), "-o",
                                          t.scratchPath ("")};
     },
     {},
     kExitUsage,
     "would both write"},
    {"UnknownFlagInAGroup",
     [] (const RenderToolTest&) { return std::vector<std::string> {"-qx"}; },
     {},
     kExitUsage,
     "unknown option '-x' in '-qx'"},
    {"GainAboveTwentyDecibels",
     [] (const RenderToolTest&) {
         return std::vector<std::string> {"-g", "+21dB"};
     },
     {},
     kExitUsage,
     "invalid --gain '+21dB'"},
    {"NegativeGainFactor",
     [] (const RenderToolTest&) { return std::vector<std::string> {"--gain=-0.5"}; },
     {},
     kExitUsage,
     "invalid --gain '-0.5'"},
    {"TooLongTrack",
     [] (const RenderToolTest& t) { return std::vector<std::string> {t.scratchFile ("long.mid", tooLongFile ())}; },
     {},
     kExitMidiUnreadable,
     "track 1: too long: at least 268435456 ticks, the limit is 268435455"},
};

class RenderToolRefusalTest : public RenderToolTest, public ::testing::WithParamInterface<Refusal>
{
};

TEST_P (RenderToolRefusalTest, SaysWhyInOneLine)
{
    const Refusal& refusal = GetParam ();
    const ToolRun result = run (refusal.arguments (*this), refusal.launch);
    // Stops here if a signal ended the tool, since there is then no exit code to compare.
    ASSERT_TRUE (result.exited) << "killed by signal " << result.signal;
    EXPECT_EQ (result.exitCode, refusal.exitCode) << result.standardError;
    const auto lines = result.errorLines ();
    // Has to be an assertion that ends the test: the checks below index lines[0], which an empty
    // list does not have.
    ASSERT_EQ (lines.size (), 1u) << result.standardError;
    // Searching backwards from position 0 can match at the very start only, so this tests that the
    // line begins with the prefix.
    EXPECT_EQ (lines[0].rfind (kLinePrefix, 0), 0u) << lines[0];
    EXPECT_TRUE (contains (lines[0], refusal.message)) << lines[0];
    // For the stream case this shows that no WAV bytes reached the terminal before the refusal.
    EXPECT_EQ (result.terminalOutput, "") << "nothing went to the terminal";
}

INSTANTIATE_TEST_SUITE_P (CommandLines, RenderToolRefusalTest, ::testing::ValuesIn (kRefusals),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST_F (RenderToolTest, DoubleDashEndsTheOptions)
{
    std::filesystem::create_directories (scratchPath ("work"));
    scratchFile ("work/-q.mid", smallMidiFile ());
    ToolLaunch inWork;
    // The file has to be given by its bare name, because a full scratch path would not begin with
    // a dash and would prove nothing about \"--\".
    inWork.workingDirectory = scratchPath ("work");

    const ToolRun result = run ({"-o", scratchPath ("out.wav"), "--", "-q.mid"}, inWork);
    ASSERT_TRUE (cleanSuccess (result));
    // This also shows that -q was not taken as a flag, as a quiet run prints nothing here.
    EXPECT_TRUE (contains (result.standardOutput, "rendering -q.mid")) << result.standardOutput;
    EXPECT_NEAR (seconds (readWavFile (scratchPath ("out.wav"))), kSmallFileSeconds + kTestTailSeconds, 0.01);
}

TEST_F (RenderToolTest, DashReadsTheMidiFileFromTheStandardInput)
{
    std::filesystem::create_directories (scratchPath ("work"));
    ToolLaunch piped;
    // Without -o the WAV goes to the working directory under a default name, so the run gets a
    // folder of its own where the test can find it.
    piped.workingDirectory = scratchPath ("work");
    piped.standardInputPath = scratchFile ("small.mid", smallMidiFile ());

    const ToolRun result = run ({"-"}, piped);
    ASSERT_TRUE (cleanSuccess (result));
    EXPECT_TRUE (contains (result.standardOutput, "rendering the standard input")) << result.standardOutput;
    EXPECT_TRUE (contains (result.standardOutput, "wrote pelmora-stdin.wav: 2.25 s")) << result.standardOutput;
    const WavFile wav = readWavFile (scratchPath ("work/pelmora-stdin.wav"));
    ASSERT_TRUE (wav.readable) << wav.error;
    EXPECT_GT (wav.peak (), 0.01);

    // A damaged stream is named as the standard input.
    piped.standardInputPath = scratchFile ("bad.mid", Bytes {'M', 'T', 'h', 'x'});
    const ToolRun bad = run ({"-", "-o", scratchPath ("bad.wav")}, piped);
    ASSERT_TRUE (bad.exited);
    EXPECT_EQ (bad.exitCode, kExitMidiUnreadable);
    EXPECT_TRUE (contains (bad.standardError, "cannot read MIDI file on the standard input: ")) << bad.standardError;
}

TEST_F (RenderToolTest, ShortFlagsGroup)
{
    const std::string midi = scratchFile ("small.mid", smallMidiFile ());
    // -q, then -o with the next argument.
    const ToolRun quiet = run ({midi, "-qo", scratchPath ("quiet.wav")});
    ASSERT_TRUE (cleanSuccess (quiet));
    EXPECT_EQ (quiet.standardOutput, "");
    EXPECT_TRUE (readWavFile (scratchPath ("quiet.wav")).readable);

    // -v, then -r with the rest of the group.
    const ToolRun verbose = run ({midi, "-vr44100", "-o", scratchPath ("verbose.wav")});
    ASSERT_TRUE (cleanSuccess (verbose));
    EXPECT_TRUE (contains (verbose.standardOutput, " at 44100 Hz, peak ")) << verbose.standardOutput;
    // The summary line and the WAV header are checked separately, so a rate that reached just one
    // of them is noticed.
    EXPECT_EQ (readWavFile (scratchPath ("verbose.wav")).sampleRate, 44100);
}

TEST_F (RenderToolTest, SeveralMidiFilesEachToItsOwnWavWithItsOwnSummary)
{
    std::filesystem::create_directories (scratchPath ("out"));
    const std::string first = scratchFile ("first.mid", smallMidiFile ());
    // The header stops after two of the four bytes of its length. The file stands between two good
    // ones, so the run must get past it to reach the last.
    const std::string broken = scratchFile ("broken.mid", Bytes {'M', 'T', 'h', 'd', 0, 0});
    const std::string second = scratchFile ("second.mid", notesOnlyMidiFile ());

    const ToolRun result = run ({first, broken, second, "-o", scratchPath ("out")});
    ASSERT_TRUE (result.exited);
    // The broken file is reported and the next one still renders; the exit
    // code is the broken file's.
    EXPECT_EQ (result.exitCode, kExitMidiUnreadable);
    const auto lines = result.errorLines ();
    ASSERT_EQ (lines.size (), 2u) << result.standardError;
    EXPECT_TRUE (contains (lines[0], "cannot read MIDI file '" + broken + "'")) << lines[0];
    EXPECT_EQ (lines[1], std::string (kLinePrefix) + "1 of 3 MIDI files failed");
    // The second value is the length of the music in seconds, to which the tail is added below.
    for (const auto& [name, length] : {std::pair {"first", kSmallFileSeconds}, std::pair {"second", 1.0}})
    {
        const std::string output = scratchPath (std::string ("out/") + name + ".wav");
        EXPECT_TRUE (std::regex_search (result.standardOutput,
                                        std::regex ("\nwrote " + output + R"(: \d+\.\d\d s, peak -?\d+\.\d dBFS)")))
            << result.standardOutput;
        const WavFile wav = readWavFile (output);
        ASSERT_TRUE (wav.readable) << wav.error;
        EXPECT_NEAR (seconds (wav), length + kTestTailSeconds, 0.01) << name;
        EXPECT_GT (wav.peak (), 0.01) << name;
    }
    // A failed input must not leave an empty or partial WAV behind.
    EXPECT_FALSE (std::filesystem::exists (scratchPath ("out/broken.wav")));
}

TEST_F (RenderToolTest, AClosedPipeEndsTheToolQuietlyAsFiltersEnd)
{
    ToolLaunch piped;
    piped.standardOutputIsPipe = true;
    // The whole stream would be about 648000 bytes (2.25 s at 48 kHz, 2 channels, 3 bytes), so the
    // tool still has much to write when the reader goes.
    piped.pipeReadLimit = 1000; // the reader takes the header and a little more, then goes
    const ToolRun result = run ({scratchFile ("small.mid", smallMidiFile ()), "-q", "-o", "-"}, piped);
    // The tool must die of the signal itself, not catch it and return an exit code.
    EXPECT_FALSE (result.exited);
    EXPECT_EQ (result.signal, SIGPIPE);
    EXPECT_EQ (result.standardError, "");
    EXPECT_EQ (result.standardOutput.substr (0, 4), "RIFF");
}

// The messages' reader goes after the first byte: the file in hand is
// finished, and the run ends there by SIGPIPE.
TEST_F (RenderToolTest, AClosedPipeForTheMessagesEndsTheRunAfterTheFileInHand)
{
    std::filesystem::create_directories (scratchPath ("out"));
    ToolLaunch piped;
    piped.standardOutputIsPipe = true;
    piped.pipeReadLimit = 1;
    // With -o naming a folder, the audio goes to files and the pipe carries the messages alone.
    const ToolRun result = run ({scratchFile ("first.mid", smallMidiFile ()),
                                 scratchFile ("second.mid", notesOnlyMidiFile ()), "-o", scratchPath ("out")},
                                piped);
    EXPECT_FALSE (result.exited);
    EXPECT_EQ (result.signal, SIGPIPE);
    EXPECT_EQ (result.standardError, "");
    // The full length shows that the first file was completed although its messages had lost their
    // reader.
    EXPECT_NEAR (seconds (readWavFile (scratchPath ("out/first.wav"))), kSmallFileSeconds + kTestTailSeconds, 0.01);
    EXPECT_FALSE (std::filesystem::exists (scratchPath ("out/second.wav")));
}

TEST_F (RenderToolTest, ClassNamesMatchInAnyLetterCase)
{
    const std::string midi = scratchFile ("notes.mid", notesOnlyMidiFile ());
    for (const auto& [given, name] : {std::pair {"pelmora", "Pelmora"}, std::pair {"PELMORA (mpe)", "Pelmora (MPE)"}})
    {
        const ToolRun result = run ({midi, "--class", given, "-o", scratchPath ("out.wav")});
        ASSERT_TRUE (cleanSuccess (result)) << given;
        // The closing quote matters: without it, \"Pelmora\" would also match a summary that names
        // \"Pelmora (MPE)\". The summary must show the class's own spelling, not the one given.
        EXPECT_TRUE (contains (result.standardOutput, std::string ("with \"") + name + "\" at"))
            << result.standardOutput;
    }
}

TEST_F (RenderToolTest, GainScalesTheOutputByAFactorOrInDecibels)
{
    const std::string midi = scratchFile ("notes.mid", notesOnlyMidiFile ());
    // Renders the same notes with the given gain arguments and returns the peak. Each call
    // overwrites gain.wav. Float samples keep the ratios free of integer rounding. The check
    // inside is an EXPECT because a fatal assertion cannot be used in a function that returns a
    // value.
    const auto peakWith = [&] (std::vector<std::string> gain) {
        const std::string output = scratchPath ("gain.wav");
        std::vector<std::string> arguments = {midi, "--float", "-o", output};
        arguments.insert (arguments.end (), gain.begin (), gain.end ());
        const ToolRun result = run (arguments);
        EXPECT_TRUE (cleanSuccess (result));
        return readWavFile (output).peak ();
    };
    const double unity = peakWith ({});
    // Guards the divisions below against a silent or missing render.
    ASSERT_GT (unity, 0.01);
    EXPECT_NEAR (peakWith ({"-g", "0.25"}) / unity, 0.25, 1e-4);
    // A factor is 10 to the power of dB / 20: -6 dB gives 0.5012 and +3 dB gives 1.4125. The value
    // starts with a dash and must still be read as the argument of -g.
    EXPECT_NEAR (peakWith ({"-g", "-6dB"}) / unity, 0.5012, 1e-3);
    EXPECT_NEAR (peakWith ({"--gain=+3 dB"}) / unity, 1.4125, 1e-3);
    // Zero gain makes every sample exactly zero, so no tolerance is needed. The run must still
    // succeed, unlike a render that is silent because of its file.
    EXPECT_EQ (peakWith ({"-g0"}), 0.0);
}

TEST_F (RenderToolTest, AnInterruptedRendersProgressBarStopsWhereTheRenderStopped)
{
    const std::string output = scratchPath ("long.wav");
    ToolLaunch onATerminal;
    onATerminal.standardErrorIsTerminal = true;
    // The long tail keeps the tool busy enough to be interrupted. start leaves it running, where
    // run would wait for its end.
    auto tool = start ({scratchFile ("notes.mid", notesOnlyMidiFile ()), "-o", output, "--tail", "600"}, onATerminal);
    ASSERT_TRUE (tool->started ());
    // Two percent of the render written (600 s at 48 kHz, 2 channels, 3 bytes).
    waitUntilFileHolds (output, 3500000);
    tool->sendSignal (SIGINT);
    const ToolRun result = tool->finish ();
    ASSERT_TRUE (result.exited) << "killed by signal " << result.signal;
    // SIGINT is 2, so the code is 130. Here the tool handles the signal and exits by itself,
    // unlike its end by SIGPIPE.
    EXPECT_EQ (result.exitCode, 128 + SIGINT);

    const std::string& shown = result.terminalOutput;
    const std::regex bar (R"(rendering \[[#.]{40}\] +(\d+)%)");
    // The bar is drawn repeatedly, so the loop keeps the percentage of its last drawing. If none
    // matches, -1 remains and the check for at least 1 fails.
    int lastPercent = -1;
    for (auto it = std::sregex_iterator (shown.begin (), shown.end (), bar); it != std::sregex_iterator (); ++it)
        lastPercent = std::stoi ((*it)[1]);
    EXPECT_GE (lastPercent, 1) << shown;
    // A bar that jumped to its end on the interrupt would fail here.
    EXPECT_LT (lastPercent, 50) << shown;
    std::smatch written;
    ASSERT_TRUE (std::regex_search (shown, written, std::regex (R"(interrupted by SIGINT: wrote (\d+\.\d\d) s of)")))
        << shown;
    // The render is 601 s long: 1 s of notes and the 600 s tail. The bar shows whole percents, so
    // the middle of the step is compared. With 2% shown, the time written must lie between 1.5%
    // and 3.5%, about 9.0 to 21.0 s.
    EXPECT_NEAR (std::stod (written[1]) / 601.0 * 100.0, lastPercent + 0.5, 1.0) << shown;
}

} // namespace
} // namespace Pelmora::render::test
