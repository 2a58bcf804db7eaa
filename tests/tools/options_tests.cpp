// pelmora-render's command line: good lines give the options, bad ones one
// line of error, none a crash.
#include "rendersupport/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Pelmora::render {
namespace {

// Builds an argv as main () would get it, but without the closing null pointer, so the parser has
// to go by the count. The program name goes in before any c_str () is taken, since inserting moves
// the strings. They die on return, so whatever the result keeps has to be a copy.
ParseResult parse (std::vector<std::string> arguments, const std::string& defaultBundle = "")
{
    arguments.insert (arguments.begin (), "pelmora-render");
    std::vector<const char*> argv;
    argv.reserve (arguments.size ());
    for (const std::string& argument : arguments)
        argv.push_back (argument.c_str ());
    return parseOptions (static_cast<int> (argv.size ()), argv.data (), defaultBundle);
}

// Text for failure traces only. Nothing is quoted, so an argument with a space looks like two.
std::string commandLine (const std::vector<std::string>& arguments)
{
    std::string line = "pelmora-render";
    for (const std::string& argument : arguments)
        line += " " + argument;
    return line;
}

TEST (OptionsTest, DefaultsNeedOnlyTheBundle)
{
    const ParseResult result = parse ({"--bundle", "build/Pelmora.vst3"});
    // Fatal, because the options below are worth checking only after a successful parse.
    ASSERT_EQ (result.outcome, ParseOutcome::run) << result.error;
    const RenderOptions& o = result.options;
    EXPECT_EQ (o.bundlePath, "build/Pelmora.vst3");
    EXPECT_EQ (o.className, "Pelmora (MPE)");
    // An empty path stands for the built-in demo phrase, which is also where the default output
    // name comes from.
    EXPECT_EQ (o.midiPath, "");
    EXPECT_EQ (o.outputPath, "pelmora-demo.wav");
    EXPECT_EQ (o.sampleRate, 48000);
    EXPECT_EQ (o.blockSize, 512);
    EXPECT_DOUBLE_EQ (o.tailSeconds, 2.0);
    EXPECT_EQ (o.sampleFormat, WavSampleFormat::pcm24);
    EXPECT_FALSE (o.listParameters);
    EXPECT_FALSE (o.listClasses);
    EXPECT_EQ (o.saveStatePath, "");
    EXPECT_EQ (o.loadStatePath, "");
}

TEST (OptionsTest, GoodCommandLines)
{
    // A line and a function that checks just the fields this line is about. The defaults have
    // their own test.
    struct Case
    {
        std::vector<std::string> arguments;
        std::function<void (const RenderOptions&)> check;
    };
    // Covers both spellings, a value as the next argument and one after an equals sign, and
    // options in any order.
    const Case cases[] = {
        {{"--bundle", "b", "--class", "Pelmora", "--midi", "song.mid", "--output", "x.wav"},
         [] (const RenderOptions& o) {
             EXPECT_EQ (o.className, "Pelmora");
             EXPECT_EQ (o.midiPath, "song.mid");
             EXPECT_EQ (o.outputPath, "x.wav");
         }},
        {{"--bundle=b", "--sample-rate=96000", "--block-size=1", "--tail=0"},
         [] (const RenderOptions& o) {
             EXPECT_EQ (o.bundlePath, "b");
             EXPECT_EQ (o.sampleRate, 96000);
             // The smallest block and a tail of zero are still accepted; a block of 0 and a tail
             // of -1 are among the bad lines.
             EXPECT_EQ (o.blockSize, 1);
             EXPECT_DOUBLE_EQ (o.tailSeconds, 0.0);
         }},
        {{"--bundle", "b", "--sample-rate", "8000", "--block-size", "8192", "--tail", "0.75"},
         [] (const RenderOptions& o) {
             // The ends of two ranges: the lowest sample rate and, below, the largest block. 8193
             // is refused.
             EXPECT_EQ (o.sampleRate, 8000);
             EXPECT_EQ (o.blockSize, 8192);
             EXPECT_DOUBLE_EQ (o.tailSeconds, 0.75);
         }},
        {{"--list-classes", "--bundle", "b", "--list-parameters", "--float"},
         [] (const RenderOptions& o) {
             EXPECT_TRUE (o.listClasses);
             EXPECT_TRUE (o.listParameters);
             EXPECT_EQ (o.sampleFormat, WavSampleFormat::float32);
         }},
        {{"--bundle", "b", "--load-state", "in.state", "--save-state", "out.state"},
         [] (const RenderOptions& o) {
             EXPECT_EQ (o.loadStatePath, "in.state");
             EXPECT_EQ (o.saveStatePath, "out.state");
         }},
        {{"--bundle", "first", "--bundle", "second", "--block-size", "64", "--block-size", "128"},
         [] (const RenderOptions& o) {
             EXPECT_EQ (o.bundlePath, "second") << "a later option wins";
             EXPECT_EQ (o.blockSize, 128);
         }},
        {{"--bundle", "b", "--output=--odd-name.wav", "--class=Pelmora (MPE)"},
         [] (const RenderOptions& o) {
             // After an equals sign a value may begin with dashes. As a separate argument, a word
             // that looks like a long option counts as a missing value, as with --midi followed by
             // --output among the bad lines.
             EXPECT_EQ (o.outputPath, "--odd-name.wav");
             EXPECT_EQ (o.className, "Pelmora (MPE)");
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (commandLine (c.arguments));
        const ParseResult result = parse (c.arguments);
        // Fatal for the whole test, so the lines after a failing one are not tried.
        ASSERT_EQ (result.outcome, ParseOutcome::run) << result.error;
        c.check (result.options);
    }
}

TEST (OptionsTest, BadCommandLinesGiveOneLineOfError)
{
    struct Case
    {
        std::vector<std::string> arguments;
        const char* message; // a part of the error
    };
    // Limits are tested just past their ends: a gain of 11 where 10 is allowed, and 20.1dB, which
    // is a factor of about 10.12. The number with twenty digits does not fit into 64 bits, and nan
    // and inf are words that C number parsing accepts. Short options report the long name, so -r
    // 22 complains about --sample-rate. In a group such as -qz the message names the one letter
    // that is unknown. Two inputs clash when their names match without the folder.
    const Case cases[] = {
        {{}, "missing --bundle"},
        {{"--midi", "song.mid"}, "missing --bundle"},
        {{"--bundle"}, "option --bundle needs a value"},
        {{"--bundle="}, "option --bundle needs a value"},
        {{"--bundle", "b", "--midi", "--output", "x.wav"}, "option --midi needs a value"},
        {{"--bundle", "b", "--output"}, "option --output needs a value"},
        {{"--bundle", "b", "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--bundle", "b", "--frobnicate=3"}, "unknown option '--frobnicate'"},
        {{"--bundle", "b", "-x"}, "unknown option '-x'"},
        {{"--bundle", "b", "-qz"}, "unknown option '-z' in '-qz'"},
        {{"--bundle", "b", "-", "-"}, "the standard input (-) can be read once only"},
        {{"--bundle", "b", "a.mid", "b.mid", "-o", "x.wav"}, "with several MIDI files, -o names a folder"},
        {{"--bundle", "b", "a.mid", "b.mid", "-o", "-"}, "-o - takes one MIDI file"},
        {{"--bundle", "b", "x/a.mid", "y/a.mid"}, "'x/a.mid' and 'y/a.mid' would both write 'a.wav'"},
        {{"--bundle", "b", "-g", "11"}, "invalid --gain '11'"},
        {{"--bundle", "b", "-g", "20.1dB"}, "invalid --gain '20.1dB'"},
        {{"--bundle", "b", "-g", "-1"}, "invalid --gain '-1'"},
        {{"--bundle", "b", "-g", "6 dBFS"}, "invalid --gain '6 dBFS'"},
        {{"--bundle", "b", "-g", "nan"}, "invalid --gain 'nan'"},
        {{"--bundle", "b", "-q=1"}, "option -q takes no value"},
        {{"--bundle", "b", "-o"}, "option -o needs a value"},
        {{"--bundle", "b", "-r", "22"}, "invalid --sample-rate '22'"},
        {{"--bundle", "b", "--set", "Cutoff"}, "invalid --set 'Cutoff': expected NAME=VALUE"},
        {{"--bundle", "b", "--set", "=3"}, "invalid --set '=3'"},
        {{"--bundle", "b", "--set-normalized", "Cutoff="}, "invalid --set-normalized 'Cutoff='"},
        {{"--bundle", "b", ""}, "empty argument"},
        {{"--bundle", "b", "--list-classes=yes"}, "option --list-classes takes no value"},
        {{"--bundle", "b", "--sample-rate", "abc"}, "invalid --sample-rate 'abc'"},
        {{"--bundle", "b", "--sample-rate", "48000.5"}, "invalid --sample-rate '48000.5'"},
        {{"--bundle", "b", "--sample-rate", "44k"}, "invalid --sample-rate '44k'"},
        {{"--bundle", "b", "--sample-rate", "0"}, "from 8000 to 384000"},
        {{"--bundle", "b", "--sample-rate", "-48000"}, "invalid --sample-rate '-48000'"},
        {{"--bundle", "b", "--sample-rate", "99999999999999999999"}, "invalid --sample-rate"},
        {{"--bundle", "b", "--sample-rate", " 48000"}, "invalid --sample-rate"},
        {{"--bundle", "b", "--block-size", "0"}, "invalid --block-size '0'"},
        {{"--bundle", "b", "--block-size", "8193"}, "from 1 to 8192"},
        {{"--bundle", "b", "--tail", "-1"}, "invalid --tail '-1'"},
        {{"--bundle", "b", "--tail", "nan"}, "invalid --tail 'nan'"},
        {{"--bundle", "b", "--tail", "inf"}, "invalid --tail 'inf'"},
        {{"--bundle", "b", "--tail", "1e9"}, "invalid --tail '1e9'"},
        {{"--bundle", "b", "--tail", "2s"}, "invalid --tail '2s'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (commandLine (c.arguments));
        // No default bundle is passed, which is what lets the first rows reach the missing
        // --bundle error.
        const ParseResult result = parse (c.arguments);
        EXPECT_EQ (result.outcome, ParseOutcome::error);
        // A part of the message is enough, so its wording can grow without touching the table.
        EXPECT_NE (result.error.find (c.message), std::string::npos) << result.error;
        EXPECT_EQ (result.error.find ('\n'), std::string::npos) << result.error;
    }
}

TEST (OptionsTest, FluidsynthAndTimidityHabits)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string midi, output;
        int sampleRate;
        Verbosity verbosity;
    };
    // The output name drops the folder and the last extension only: dir/a.b.kar gives a.b.wav, and
    // tune gives tune.wav. A short option takes its value attached, after an equals sign or from
    // the next argument. In a group the option with a value comes last and takes the rest, so
    // -qvo- is quiet, then verbose, then output to "-". Between -q and -v the later one wins.
    const Case cases[] = {
        // Without -o the output is named after the input, in the current folder.
        {{"song.mid"}, "song.mid", "song.wav", 48000, Verbosity::normal},
        {{"/usr/share/midi/Song.MIDI", "-q"}, "/usr/share/midi/Song.MIDI", "Song.wav", 48000, Verbosity::quiet},
        {{"-v", "tune"}, "tune", "tune.wav", 48000, Verbosity::verbose},
        {{"dir/a.b.kar", "-r", "44100"}, "dir/a.b.kar", "a.b.wav", 44100, Verbosity::normal},
        {{"song.mid", "-o", "-"}, "song.mid", "-", 48000, Verbosity::normal},
        {{"-oout.wav", "-r96000", "x.mid"}, "x.mid", "out.wav", 96000, Verbosity::normal},
        {{"-o=out.wav", "--midi", "x.mid", "-q", "-v"}, "x.mid", "out.wav", 48000, Verbosity::verbose},
        {{"--output", "o.wav"}, "", "o.wav", 48000, Verbosity::normal},
        // Short flags group; "--" ends the options; "-" is the standard input.
        {{"-qv", "-vqr", "22050", "x.mid"}, "x.mid", "x.wav", 22050, Verbosity::quiet},
        {{"-qo", "o.wav", "--", "-v.mid"}, "-v.mid", "o.wav", 48000, Verbosity::quiet},
        {{"-qvo-", "x.mid"}, "x.mid", "-", 48000, Verbosity::verbose},
        {{"-"}, "-", "pelmora-stdin.wav", 48000, Verbosity::normal},
        {{"-r", "8000"}, "", "pelmora-demo.wav", 8000, Verbosity::normal},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (commandLine (c.arguments));
        // The default bundle lets the lines leave out --bundle.
        const ParseResult result = parse (c.arguments, "b");
        ASSERT_EQ (result.outcome, ParseOutcome::run) << result.error;
        EXPECT_EQ (result.options.midiPath, c.midi);
        EXPECT_EQ (result.options.outputPath, c.output);
        // Writing to the standard output is tied to the path "-" and nothing else.
        EXPECT_EQ (result.options.toStandardOutput (), c.output == "-");
        EXPECT_EQ (result.options.sampleRate, c.sampleRate);
        EXPECT_EQ (result.options.verbosity, c.verbosity);
    }

    // An input named like its output is not overwritten.
    EXPECT_EQ (defaultOutputPath ("take.wav"), "take.wav.wav");
    // Here the plain name is kept, since the input lies in another folder and the output goes to
    // the current one.
    EXPECT_EQ (defaultOutputPath ("in/take.WAV"), "take.wav");
    // A path with no usable file name falls back to the name of the demo.
    EXPECT_EQ (defaultOutputPath ("."), "pelmora-demo.wav");

    // A setting is split at its first equals sign, so A=B=C is the name A with the value B=C. In
    // the long form the first sign ends the option name and the next one splits:
    // --set-normalized=0x1D=0.5 sets 0x1D to 0.5.
    const ParseResult settings = parse ({"--set", "Cutoff=440", "--set-normalized=0x1D=0.5", "--set", "A=B=C",
                                         "--preset", "Bright Lead", "--allow-silent"},
                                        "b");
    ASSERT_EQ (settings.outcome, ParseOutcome::run) << settings.error;
    // Both kinds of setting share one list in command line order, told apart by the normalized
    // flag. Values stay text at this stage: 440 is compared as a string.
    const auto& s = settings.options.settings;
    ASSERT_EQ (s.size (), 3u);
    EXPECT_EQ (s[0].name, "Cutoff");
    EXPECT_EQ (s[0].value, "440");
    EXPECT_FALSE (s[0].normalized);
    EXPECT_EQ (s[1].name, "0x1D");
    EXPECT_EQ (s[1].value, "0.5");
    EXPECT_TRUE (s[1].normalized);
    EXPECT_EQ (s[2].name, "A");
    EXPECT_EQ (s[2].value, "B=C");
    EXPECT_EQ (settings.options.preset, "Bright Lead");
    EXPECT_TRUE (settings.options.allowSilent);
    // Asking for the version works without a bundle.
    EXPECT_EQ (parse ({"--version"}).outcome, ParseOutcome::version);
}

TEST (OptionsTest, SeveralFilesWriteIntoTheFolderOfOutput)
{
    // Bare arguments and --midi add to the same list, in the order given. The output has to name a
    // folder here; the bad lines show x.wav and "-" being refused for several files.
    const ParseResult result = parse ({"a.mid", "--midi", "songs/b.mid", "-", "-o", "."}, "b");
    ASSERT_EQ (result.outcome, ParseOutcome::run) << result.error;
    const auto& files = result.options.files;
    ASSERT_EQ (files.size (), 3u);
    EXPECT_EQ (files[0].midiPath, "a.mid");
    EXPECT_EQ (files[0].outputPath, "./a.wav");
    EXPECT_EQ (files[1].midiPath, "songs/b.mid");
    EXPECT_EQ (files[1].outputPath, "./b.wav");
    EXPECT_EQ (files[2].midiPath, "-");
    // The standard input has no file name to derive from, so it gets a fixed one.
    EXPECT_EQ (files[2].outputPath, "./pelmora-stdin.wav");
    // Gives options with the paths of one entry in place, so that each file can be rendered as if
    // it were alone.
    const RenderOptions second = result.options.forFile (files[1]);
    EXPECT_EQ (second.midiPath, "songs/b.mid");
    EXPECT_EQ (second.outputPath, "./b.wav");

    // One file into a folder, and the demo phrase alone.
    EXPECT_EQ (parse ({"a.mid", "-o", "."}, "b").options.outputPath, "./a.wav");
    const ParseResult demo = parse ({}, "b");
    // Without any MIDI file the list still has one entry, so code that walks the files also covers
    // the demo phrase.
    ASSERT_EQ (demo.options.files.size (), 1u);
    EXPECT_EQ (demo.options.files[0].outputPath, "pelmora-demo.wav");
}

TEST (OptionsTest, GainAsAFactorOrInDecibels)
{
    // Decibels become a factor by 10^(dB / 20): -6 gives 0.50119, +20 gives 10 and -120 gives
    // 1e-6. The unit may be written in lower case and after a space. Both ends of the range, 0 and
    // 10, are accepted.
    const std::pair<const char*, double> cases[] = {
        {"0.5", 0.5},       {"0", 0.0},      {"10", 10.0}, {"+2", 2.0},      {"-6dB", 0.50119},
        {"-6 dB", 0.50119}, {"+20db", 10.0}, {"0dB", 1.0}, {"-120dB", 1e-6},
    };
    for (const auto& [text, gain] : cases)
    {
        SCOPED_TRACE (text);
        // Values such as -6dB begin with a dash and still count as the value of -g, not as
        // options.
        const ParseResult result = parse ({"-g", text}, "b");
        ASSERT_EQ (result.outcome, ParseOutcome::run) << result.error;
        // The tolerance scales with the gain, which keeps the check meaningful at 1e-6 and leaves
        // room for the rounded 0.50119. For a gain of 0 it is zero, so the result must be exact.
        EXPECT_NEAR (result.options.gain, gain, gain * 1e-4);
    }
    EXPECT_DOUBLE_EQ (parse ({}, "b").options.gain, 1.0);
}

TEST (OptionsTest, HelpAndTheDefaultBundle)
{
    // Help needs no bundle, and on the next line it wins over an otherwise complete command line.
    EXPECT_EQ (parse ({"--help"}).outcome, ParseOutcome::help);
    EXPECT_EQ (parse ({"--bundle", "b", "-h"}).outcome, ParseOutcome::help);
    const std::string usage = usageText ("pelmora-render");
    // Some names are listed with their short form as well, so the usage text must keep the two
    // side by side in exactly this spelling.
    for (const char* option :
         {"--bundle",     "--class",           "--midi",         "--output",     "--sample-rate",
          "--block-size", "--list-parameters", "--list-classes", "--save-state", "--load-state",
          "--tail",       "--float",           "--help",         "-o, --output", "-r, --sample-rate",
          "-q, --quiet",  "-v, --verbose",     "--version",      "--set",        "--set-normalized",
          "--preset",     "--allow-silent",    "[MIDI-FILE...]", "-g, --gain"})
        EXPECT_NE (usage.find (option), std::string::npos) << option;
    EXPECT_EQ (usage.back (), '\n');

    // Looks for the way a required --bundle would stand in front of the optional parts.
    EXPECT_EQ (usage.find ("--bundle PATH ["), std::string::npos) << "--bundle is optional";
    // The default fills in when the option is absent; the last check shows that an explicit
    // --bundle beats it.
    const ParseResult defaulted = parse ({"--tail", "1"}, "/opt/Pelmora.vst3");
    ASSERT_EQ (defaulted.outcome, ParseOutcome::run) << defaulted.error;
    EXPECT_EQ (defaulted.options.bundlePath, "/opt/Pelmora.vst3");
    EXPECT_EQ (parse ({"--bundle", "mine"}, "/opt/Pelmora.vst3").options.bundlePath, "mine");
}

TEST (OptionsTest, NullArgumentsDoNotCrash)
{
    // The count of 4 includes the null pointer, so the parser meets it in the middle of the line.
    const char* argv[] = {"pelmora-render", nullptr, "--bundle", "b"};
    // The null entry is an error even though a valid --bundle b follows it.
    EXPECT_EQ (parseOptions (4, argv).outcome, ParseOutcome::error);
    // With a count of 0 there is not even a program name to skip. This counts as an empty command
    // line and runs with the default bundle.
    EXPECT_EQ (parseOptions (0, nullptr, "b").outcome, ParseOutcome::run);
}

} // namespace
} // namespace Pelmora::render
