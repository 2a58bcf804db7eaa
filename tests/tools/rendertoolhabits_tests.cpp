// pelmora-render with the habits of fluidsynth and timidity, run as a
// process: the MIDI file as its argument and the output named after it in
// the working directory, -q and -v, --version, a WAV stream on the standard
// output through a pipe, a render stopped by SIGINT or SIGTERM that leaves a
// playable file, a refusal to render silence when the plug-in found no unit,
// the summary after a failed --save-state, and damaged or unusual MIDI files
// rendered with one warning.
#include "rendertoolfixture.h"
#include "wavfile.h"

#include "rendersupport/blockscheduler.h"
#include "rendersupport/options.h"

#include <sndfile.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <regex>

namespace Pelmora::render::test {
namespace {

constexpr const char* kLinePrefix = "pelmora-render: ";
// 2.0 s of music and 0.25 s of tail. It holds only for runs that pass neither -r nor their own
// --tail.
const int64_t kSmallFileFrames = framesForDuration (kSmallFileSeconds + kTestTailSeconds, kDefaultSampleRate);

TEST_F (RenderToolTest, TheMidiFileAsArgumentNamesTheOutputInTheWorkingDirectory)
{
    // Input folder and working directory differ, so the test can tell an output named in the
    // working directory from one placed beside the MIDI file.
    std::filesystem::create_directories (scratchPath ("songs"));
    std::filesystem::create_directories (scratchPath ("work"));
    const std::string midi = scratchFile ("songs/tune.mid", smallMidiFile ());
    ToolLaunch inWork;
    inWork.workingDirectory = scratchPath ("work");

    const ToolRun result = run ({midi, "-r", "44100"}, inWork);
    ASSERT_TRUE (cleanSuccess (result));
    const WavFile wav = readWavFile (scratchPath ("work/tune.wav"));
    ASSERT_TRUE (wav.readable) << wav.error;
    EXPECT_EQ (wav.sampleRate, 44100);
    EXPECT_FALSE (std::filesystem::exists (scratchPath ("songs/tune.wav")));
    // What is rendered, the short summary, and how it played.
    EXPECT_NE (result.standardOutput.find ("rendering " + midi), std::string::npos) << result.standardOutput;
    // The summary must give the bare name tune.wav, not a full path, and 2.25 s, which is the 2.0
    // s piece with the fixture's tail. The peak may be negative, as levels below full scale are in
    // dBFS.
    EXPECT_TRUE (std::regex_search (
        result.standardOutput,
        std::regex (R"(\nwrote tune\.wav: 2\.25 s, peak -?\d+\.\d dBFS, \d+\.\dx real time\nMPE: on \()")))
        << result.standardOutput;

    // Renders to the same work/tune.wav again, so an existing output must not stop the tool.
    // cleanSuccess covers the error stream, the next check the standard output.
    const ToolRun quiet = run ({midi, "-q"}, inWork);
    ASSERT_TRUE (cleanSuccess (quiet));
    EXPECT_EQ (quiet.standardOutput, "");

    // Without a MIDI file the demo keeps its own name.
    const ToolRun demo = run ({"--tail", "0", "-q"}, inWork);
    ASSERT_TRUE (cleanSuccess (demo));
    EXPECT_TRUE (std::filesystem::exists (scratchPath ("work/pelmora-demo.wav")));

    const ToolRun version = run ({"--version"});
    ASSERT_TRUE (cleanSuccess (version));
    // regex_match has to cover the whole output and the dot does not match a newline, so this also
    // proves that nothing but the one line was printed.
    EXPECT_TRUE (std::regex_match (version.standardOutput, std::regex (R"(pelmora-render \d+\.\d+\.\d+ \(.*\)\n)")))
        << version.standardOutput;
}

uint32_t littleEndian32 (const std::string& bytes, size_t at)
{
    // Goes from the highest byte down, shifting as it goes: the bytes 24 08 00 00 (hex) give 0, 0,
    // 0x08 and then 0x0824 = 2084. Without the unsigned char cast a byte from 0x80 up could be
    // sign-extended and overwrite the higher bits. at() throws if the four bytes run past the end.
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char> (bytes.at (at + static_cast<size_t> (i)));
    return value;
}

TEST_F (RenderToolTest, TheStandardOutputCarriesAWavStreamThroughAPipe)
{
    const std::string midi = scratchFile ("small.mid", smallMidiFile ());
    ToolLaunch piped;
    // A pipe cannot seek, so the tool cannot go back and fill in the sizes after the render; they
    // have to be right in the first bytes sent.
    piped.standardOutputIsPipe = true;
    // Each format is rendered once to a file and once to the pipe, then compared. Float samples
    // must be identical. For 24 bits one step is 1 / 8388608 (2 to the power 23), so the tolerance
    // of 1.5 steps accepts a rounding difference of one step and rejects two.
    for (const bool floatSamples : {true, false})
    {
        SCOPED_TRACE (floatSamples ? "float" : "24-bit");
        std::vector<std::string> arguments = {midi};
        if (floatSamples)
            arguments.push_back ("--float");
        // Copied before "-o -" is added below, so both runs share every argument but the output.
        auto toFile = arguments;
        toFile.insert (toFile.end (), {"-o", scratchPath ("file.wav")});
        ASSERT_TRUE (cleanSuccess (run (toFile)));
        arguments.insert (arguments.end (), {"-o", "-"});
        const ToolRun streamed = run (arguments, piped);
        // cleanSuccess would fail here, since with the WAV data on the standard output the
        // messages go to the error stream.
        ASSERT_TRUE (streamed.exited);
        ASSERT_EQ (streamed.exitCode, 0) << streamed.standardError;

        // The header announces exactly the bytes that follow it.
        const std::string& bytes = streamed.standardOutput;
        // 44 bytes are the smallest usual WAV header: 12 for RIFF and WAVE, 24 for the format
        // chunk, 8 for the data chunk's head. More than that means samples follow.
        ASSERT_GT (bytes.size (), 44u);
        EXPECT_EQ (bytes.substr (0, 4), "RIFF");
        // A RIFF size leaves out the 8 bytes of the id and the size field itself.
        EXPECT_EQ (littleEndian32 (bytes, 4), bytes.size () - 8);
        // Searched for rather than assumed at byte 36, because other chunks may stand before the
        // data; the search starts after the 12 bytes of RIFF, size and WAVE.
        const size_t data = bytes.find ("data", 12);
        ASSERT_NE (data, std::string::npos);
        // Also requires the data chunk to be the last one. With data at 36 in a stream of 1044
        // bytes, the size must be 1044 - 36 - 8 = 1000.
        EXPECT_EQ (littleEndian32 (bytes, data + 4), bytes.size () - data - 8);
        // The messages went to the error stream, not into the WAV data.
        EXPECT_NE (streamed.standardError.find ("wrote the standard output: 2.25 s"), std::string::npos)
            << streamed.standardError;

        // Goes through a file so that the same reader judges both renders.
        const std::string streamPath = scratchFile ("stream.wav", Bytes (bytes.begin (), bytes.end ()));
        const WavFile stream = readWavFile (streamPath);
        const WavFile file = readWavFile (scratchPath ("file.wav"));
        ASSERT_TRUE (stream.readable) << stream.error;
        ASSERT_TRUE (file.readable) << file.error;
        EXPECT_EQ (stream.format, file.format);
        EXPECT_EQ (stream.frames, kSmallFileFrames);
        EXPECT_EQ (stream.channels, file.channels);
        // Must stop the test on a mismatch, as the loop indexes both vectors by the file's length.
        ASSERT_EQ (stream.samples.size (), file.samples.size ());
        // The same samples as libsndfile writes into a file (to the last bit of 24).
        for (size_t i = 0; i < file.samples.size (); ++i)
            ASSERT_NEAR (stream.samples[i], file.samples[i], floatSamples ? 0.0 : 1.5 / 8388608.0) << "sample " << i;
    }
}

class RenderToolInterruptionTest : public RenderToolTest, public ::testing::WithParamInterface<int>
{
};

TEST_P (RenderToolInterruptionTest, LeavesAPlayableFileAndSaysHowMuchItWrote)
{
    const int signal = GetParam ();
    const std::string midi = scratchFile ("notes.mid", notesOnlyMidiFile ());
    const std::string output = scratchPath ("long.wav");
    // Ten minutes of tail: far longer than the test waits.
    auto tool = start ({midi, "-o", output, "--tail", "600", "--save-state", scratchPath ("never.state")});
    ASSERT_TRUE (tool->started ());
    // A megabyte written: the render loop runs, long past the handlers' setup.
    waitUntilFileHolds (output, 1000000);
    // Sent only once the file has grown; a signal that came before the tool had its handlers would
    // simply kill it.
    tool->sendSignal (signal);
    const ToolRun result = tool->finish ();

    // The tool has to catch the signal and end by itself; dying from it would leave exited false.
    ASSERT_TRUE (result.exited) << "killed by signal " << result.signal;
    // The shell's convention for a command ended by a signal: 130 for SIGINT (2), 143 for SIGTERM
    // (15).
    EXPECT_EQ (result.exitCode, 128 + signal);
    const auto lines = result.errorLines ();
    ASSERT_EQ (lines.size (), 1u) << result.standardError;
    std::smatch match;
    // 601.00 s is the 1.0 s file plus 600 s of tail. The first group takes the seconds written and
    // the second the path, which is compared as plain text below so that its dots need no
    // escaping.
    ASSERT_TRUE (std::regex_match (lines[0], match,
                                   std::regex (std::string (kLinePrefix) + "interrupted by " +
                                               (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                                               R"(: wrote (\d+\.\d\d) s of 601\.00 s to (.*); state not saved)")))
        << lines[0];
    EXPECT_EQ (match[2], output);

    const WavFile wav = readWavFile (output);
    ASSERT_TRUE (wav.readable) << wav.error;
    EXPECT_GT (wav.frames, 0);
    // Fewer frames than the full piece prove that the signal really cut the render short.
    EXPECT_LT (wav.frames, framesForDuration (601.0, kDefaultSampleRate));
    // The message has two decimals, so rounding puts it at most 0.005 s from the true length:
    // 3.144 s is reported as 3.14.
    EXPECT_NEAR (static_cast<double> (wav.frames) / kDefaultSampleRate, std::stod (match[1]), 0.005);
    EXPECT_GT (wav.peak (), 0.01) << "the note at the start is in the file";
    // An interrupted render must skip --save-state, as its message says.
    EXPECT_FALSE (std::filesystem::exists (scratchPath ("never.state")));
}

INSTANTIATE_TEST_SUITE_P (Signals, RenderToolInterruptionTest, ::testing::Values (SIGINT, SIGTERM),
                          [] (const auto& paramInfo) {
                              return std::string (paramInfo.param == SIGINT ? "Int" : "Term");
                          });

TEST_F (RenderToolTest, WithoutAUnitItRefusesToRenderSilenceUnlessAllowed)
{
    const std::string output = scratchPath ("silent.wav");
    // This run has to come before the allowed one: both use the same output path, and the check
    // that no file exists would fail after a successful render.
    const ToolRun refused = run ({"-o", output}, withoutUnit (*this));
    ASSERT_TRUE (refused.exited);
    EXPECT_EQ (refused.exitCode, 11);
    // The plug-in's own line, then the tool's.
    const auto lines = refused.errorLines ();
    ASSERT_FALSE (lines.empty ());
    // Only the last line is compared, since the lines before it come from the plug-in and their
    // number is not fixed here.
    EXPECT_EQ (lines.back (), std::string (kLinePrefix) +
                                  "\"Pelmora (MPE)\" found no audio unit (it has no parameters); install the "
                                  "instrument (scripts/install.sh) or pass --allow-silent");
    EXPECT_FALSE (std::filesystem::exists (output));

    // The tail is 0, so the frames counted below come from the piece alone.
    const ToolRun allowed = run ({"-o", output, "--allow-silent", "--tail", "0"}, withoutUnit (*this));
    ASSERT_TRUE (allowed.exited);
    EXPECT_EQ (allowed.exitCode, 0) << allowed.standardError;
    EXPECT_NE (allowed.standardError.find ("rendering silence as --allow-silent asks"), std::string::npos)
        << allowed.standardError;
    const WavFile wav = readWavFile (output);
    ASSERT_TRUE (wav.readable) << wav.error;
    EXPECT_GT (wav.frames, 0);
    // Exactly zero, not merely quiet: nothing may reach the output when there is no unit.
    EXPECT_EQ (wav.peak (), 0.0);
}

TEST_F (RenderToolTest, AFailedSaveStateStillPrintsTheSummary)
{
    // Nothing creates the folder missing, so the render succeeds and only the saving at the end
    // fails.
    const ToolRun result = run ({scratchFile ("notes.mid", notesOnlyMidiFile ()), "-o", scratchPath ("out.wav"),
                                 "--save-state", scratchPath ("missing/saved.state")});
    ASSERT_TRUE (result.exited);
    EXPECT_EQ (result.exitCode, 10);
    // The summary belongs on the standard output even in a failed run; the error stream keeps to
    // its one line about the state file.
    EXPECT_NE (result.standardOutput.find ("wrote " + scratchPath ("out.wav") + ": "), std::string::npos)
        << result.standardOutput;
    ASSERT_EQ (result.errorLines ().size (), 1u) << result.standardError;
    EXPECT_NE (result.standardError.find ("missing/saved.state"), std::string::npos);
}

// RMID: the file wrapped in RIFF with an INFO list before the data chunk.
Bytes rmidWrapped (const Bytes& midi)
{
    // The zeros at bytes 4 to 7 hold the place of the RIFF size, filled in at the end. The LIST
    // chunk has size 4, just the word INFO, so a reader must step over it to find the data chunk
    // at byte 24.
    Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0,   0,   'R', 'M', 'I', 'D', 'L', 'I',
                 'S', 'T', 4,   0,   0, 0, 'I', 'N', 'F', 'O', 'd', 'a', 't', 'a'};
    // RIFF sizes are little-endian, lowest byte first, unlike the big-endian lengths inside the
    // MIDI file.
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<uint8_t> (midi.size () >> (8 * i)));
    out.insert (out.end (), midi.begin (), midi.end ());
    // Known only once everything is appended: 32 bytes stand before the MIDI data, so a file of
    // 100 bytes gives 132 - 8 = 124.
    const auto riffSize = static_cast<uint32_t> (out.size () - 8);
    for (size_t i = 0; i < 4; ++i)
        out[4 + i] = static_cast<uint8_t> (riffSize >> (8 * i));
    return out;
}

// Type 2: the notes-only file's one-second pattern twice.
Bytes twoPatterns ()
{
    Track pattern;
    pattern.at (0, {0x90, 64, 90}).at (480, {0x80, 64, 64}).end (960);
    // The tracks of a type 2 file are separate patterns, played here one after the other: 960
    // ticks twice make 2.0 s. Played together, as in type 1, they would last only 1.0 s.
    return midiFile (2, {pattern, pattern});
}

// SMPTE: 25 frames per second, 40 pulses per frame; a note from 0 to 1 s,
// the track ends at 2 s.
Bytes smpteFile ()
{
    Track track;
    track.at (0, {0x90, 64, 90}).at (1000, {0x80, 64, 64}).end (2000);
    // The high byte 0xE7 is -25 as a signed byte, the frame rate; the low byte 0x28 is 40 pulses
    // per frame. That makes 25 * 40 = 1000 ticks per second, whatever the tempo, so tick 2000 is
    // at 2 s.
    return midiFile (0, {track}, 0xE728);
}

struct TolerantCase
{
    const char* name;
    // A plain function pointer, so a lambda in the table must capture nothing.
    Bytes (*file) ();
    double seconds;      // the piece's length, before the tail
    const char* warning; // empty: none
};

Bytes cutInTheLastTrack ()
{
    Bytes file = smallMidiFile ();
    // The 20 bytes come off the voices track, whose chunk then announces more than the file holds.
    // The two tracks before it still end at tick 1920, so the piece keeps its 2.0 s.
    file.resize (file.size () - 20);
    return file;
}

Bytes headerCountingTooFew ()
{
    Bytes file = smallMidiFile ();
    // Bytes 10 and 11 of the header are the track count, high byte first, so this changes 3 to 2.
    file[11] = 2; // three tracks follow
    return file;
}

const TolerantCase kTolerantCases[] = {
    {"CutShort", cutInTheLastTrack, kSmallFileSeconds, "cut short in track 3; rendering what it holds"},
    {"HeaderCountingTooFewTracks", headerCountingTooFew, kSmallFileSeconds, "header announces 2 track(s), found 3"},
    {"Rmid", [] { return rmidWrapped (smallMidiFile ()); }, kSmallFileSeconds, ""},
    {"TypeTwo", twoPatterns, 2.0, ""},
    {"Smpte", smpteFile, 2.0, ""},
};

class RenderToolTolerantReadingTest : public RenderToolTest, public ::testing::WithParamInterface<TolerantCase>
{
};

TEST_P (RenderToolTolerantReadingTest, RendersWhatTheFileHolds)
{
    const TolerantCase& c = GetParam ();
    const std::string midi = scratchFile ("song.mid", c.file ());
    const std::string output = scratchPath ("song.wav");
    const ToolRun result = run ({midi, "-o", output});
    ASSERT_TRUE (result.exited);
    // The exit code is checked directly because cleanSuccess would reject the cases that warn.
    EXPECT_EQ (result.exitCode, 0) << result.standardError;
    // An empty text selects the silent branch; the pointer itself must not be null, since it is
    // read here.
    if (*c.warning)
    {
        const auto lines = result.errorLines ();
        ASSERT_EQ (lines.size (), 1u) << result.standardError;
        // The line has to begin with the prefix and the quoted path, so the user learns which file
        // was damaged.
        EXPECT_EQ (lines[0].rfind (std::string (kLinePrefix) + "MIDI file '" + midi + "' ", 0), 0u) << lines[0];
        EXPECT_NE (lines[0].find (c.warning), std::string::npos) << lines[0];
    }
    else
        EXPECT_EQ (result.standardError, "");
    const WavFile wav = readWavFile (output);
    ASSERT_TRUE (wav.readable) << wav.error;
    // Compares seconds, with 0.01 s of slack, so a track left out or played at the wrong speed
    // shows up as a wrong length.
    EXPECT_NEAR (static_cast<double> (wav.frames) / kDefaultSampleRate, c.seconds + kTestTailSeconds, 0.01);
    // The right length alone could be silence; the notes must be heard as well.
    EXPECT_GT (wav.peak (), 0.01);
}

INSTANTIATE_TEST_SUITE_P (Files, RenderToolTolerantReadingTest, ::testing::ValuesIn (kTolerantCases),
                          [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

} // namespace
} // namespace Pelmora::render::test
