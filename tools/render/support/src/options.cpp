/*
 * Turns the command line into RenderOptions, a request for help or the version, or the reason why
 * it cannot be used. The arguments are walked once: options are looked up in one table whose
 * setters write straight into the result, and everything else is collected as a file. An index to
 * the next unread argument is passed along by reference, so that an option can use up the argument
 * holding its value. Checks that need the whole command line, and the choice of each file's
 * output, come after the walk.
 */
#include "rendersupport/options.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

namespace Pelmora::render {
namespace {

using ValueSetter = std::function<bool (RenderOptions&, const std::string& value, std::string& error)>;
using FlagSetter = std::function<void (RenderOptions&)>;

// valueName decides which setter is called: setValue when it is there, setFlag when it is null.
// The matching one has to be filled in, since calling an empty std::function throws.
struct OptionDefinition
{
    const char* name;      // with its leading dashes
    char shortName;        // 0 for none
    const char* valueName; // null for a flag
    ValueSetter setValue;
    FlagSetter setFlag;
};

// from_chars accepts no leading space or plus sign and ignores the locale. The value is left alone
// on failure, so a caller may pass the option's own field.
bool parseWholeNumber (const std::string& text, int minimum, int maximum, int& value)
{
    int parsed = 0;
    const char* end = text.data () + text.size ();
    const auto [next, status] = std::from_chars (text.data (), end, parsed);
    // next has to reach the end, which refuses "48000Hz"; a number too large for an int comes back
    // as an error status.
    if (status != std::errc () || next != end || parsed < minimum || parsed > maximum)
        return false;
    value = parsed;
    return true;
}

bool parseSeconds (const std::string& text, double maximum, double& value)
{
    double parsed = 0.0;
    const char* end = text.data () + text.size ();
    const auto [next, status] = std::from_chars (text.data (), end, parsed);
    // from_chars also reads "inf" and "nan". The test for a finite number is needed because a NaN
    // would pass both range comparisons.
    if (status != std::errc () || next != end || !std::isfinite (parsed) || parsed < 0.0 || parsed > maximum)
        return false;
    value = parsed;
    return true;
}

// A factor ("0.5") or a level in decibels ("-6dB", "+3 dB"), at most
// kMaximumGain.
bool parseGain (const std::string& text, double& gain)
{
    // from_chars does not take a plus sign, so one is skipped here. "+-3" keeps its plus and is
    // refused, and so is a lone "+".
    const char* first = text.data () + (text.size () > 1 && text[0] == '+' && text[1] != '-' ? 1 : 0);
    const char* end = text.data () + text.size ();
    double number = 0.0;
    const auto [next, status] = std::from_chars (first, end, number);
    if (status != std::errc () || !std::isfinite (number))
        return false;
    // What follows the number decides its meaning: "+3 dB" leaves " dB", and one space is allowed
    // before the unit.
    std::string rest (next, end);
    if (!rest.empty () && rest[0] == ' ')
        rest.erase (0, 1);
    double factor = number;
    // -6 dB becomes 10^(-6 / 20), about 0.501. Only a level in decibels may be negative; a bare
    // "-0.5" is refused below.
    if (rest == "dB" || rest == "db" || rest == "DB")
        factor = std::pow (10.0, number / 20.0);
    else if (!rest.empty () || number < 0.0)
        return false;
    // +20 dB is a factor of 10, but pow may land a hair above it. The small allowance lets that
    // through, and the min below brings it back to the limit.
    if (factor > kMaximumGain * (1.0 + 1e-9))
        return false;
    gain = std::min (factor, kMaximumGain);
    return true;
}

// Builds a setter for one int field. The name is captured as a pointer, so it has to live as long
// as the setter, as a string literal does.
ValueSetter wholeNumber (int RenderOptions::*field, const char* name, int minimum, int maximum)
{
    return [=] (RenderOptions& options, const std::string& value, std::string& error) {
        if (parseWholeNumber (value, minimum, maximum, options.*field))
            return true;
        error = "invalid " + std::string (name) + " '" + value + "': expected a whole number from " +
                std::to_string (minimum) + " to " + std::to_string (maximum);
        return false;
    };
}

// Never fails, and a repeated option replaces the earlier value. Empty values do not get this far,
// since applyValue refuses them.
ValueSetter text (std::string RenderOptions::*field)
{
    return [=] (RenderOptions& options, const std::string& value, std::string&) {
        options.*field = value;
        return true;
    };
}

// NAME=VALUE, both parts non-empty.
ValueSetter parameterSetting (const char* option, bool normalized)
{
    return [=] (RenderOptions& options, const std::string& value, std::string& error) {
        // Split at the first equals sign, so the value may hold more of them: "A=b=c" sets A to
        // "b=c".
        const size_t equals = value.find ('=');
        if (equals == 0 || equals == std::string::npos || equals + 1 == value.size ())
        {
            error = "invalid " + std::string (option) + " '" + value + "': expected NAME=VALUE";
            return false;
        }
        // Both kinds of setting go into one list, which keeps them in the order they were given.
        options.settings.push_back ({value.substr (0, equals), value.substr (equals + 1), normalized});
        return true;
    };
}

// The table is built on the first call and lives until the program ends, so the pointers the find
// functions return stay valid.
const std::vector<OptionDefinition>& allOptions ()
{
    static const std::vector<OptionDefinition> kOptions = {
        {"--bundle", 0, "PATH", text (&RenderOptions::bundlePath), {}},
        {"--class", 0, "NAME", text (&RenderOptions::className), {}},
        {"--midi",
         0,
         "FILE",
         [] (RenderOptions& options, const std::string& value, std::string&) {
             // Joins the same list as the files named without an option. The empty output path is
             // filled in by assignOutputs.
             options.files.push_back ({value, {}});
             return true;
         },
         {}},
        {"--output", 'o', "FILE", text (&RenderOptions::outputPath), {}},
        {"--sample-rate",
         'r',
         "N",
         wholeNumber (&RenderOptions::sampleRate, "--sample-rate", kMinimumSampleRate, kMaximumSampleRate),
         {}},
        {"--block-size", 0, "N", wholeNumber (&RenderOptions::blockSize, "--block-size", 1, kMaximumBlockSize), {}},
        {"--set", 0, "NAME=VALUE", parameterSetting ("--set", false), {}},
        {"--set-normalized", 0, "NAME=VALUE", parameterSetting ("--set-normalized", true), {}},
        {"--preset", 0, "NAME|INDEX", text (&RenderOptions::preset), {}},
        {"--tail",
         0,
         "SECONDS",
         [] (RenderOptions& options, const std::string& value, std::string& error) {
             if (parseSeconds (value, kMaximumTailSeconds, options.tailSeconds))
                 return true;
             error = "invalid --tail '" + value + "': expected seconds from 0 to " +
                     std::to_string (static_cast<int> (kMaximumTailSeconds));
             return false;
         },
         {}},
        {"--gain",
         'g',
         "GAIN",
         [] (RenderOptions& options, const std::string& value, std::string& error) {
             if (parseGain (value, options.gain))
                 return true;
             error = "invalid --gain '" + value +
                     "': expected a factor from 0 to 10 (0.5) or decibels up to +20 (-6dB)";
             return false;
         },
         {}},
        {"--save-state", 0, "FILE", text (&RenderOptions::saveStatePath), {}},
        {"--load-state", 0, "FILE", text (&RenderOptions::loadStatePath), {}},
        {"--float", 0, nullptr, {}, [] (RenderOptions& options) { options.sampleFormat = WavSampleFormat::float32; }},
        {"--allow-silent", 0, nullptr, {}, [] (RenderOptions& options) { options.allowSilent = true; }},
        {"--mpe",
         0,
         "auto|on|off",
         [] (RenderOptions& options, const std::string& value, std::string& error) {
             const std::pair<const char*, MpeChoice> choices[] {
                 {"auto", MpeChoice::automatic}, {"on", MpeChoice::on}, {"off", MpeChoice::off}};
             // The names have to match exactly, in lower case.
             for (const auto& [name, choice] : choices)
                 if (value == name)
                 {
                     options.mpe = choice;
                     return true;
                 }
             error = "invalid --mpe '" + value + "': expected auto, on or off";
             return false;
         },
         {}},
        {"--quiet", 'q', nullptr, {}, [] (RenderOptions& options) { options.verbosity = Verbosity::quiet; }},
        {"--verbose", 'v', nullptr, {}, [] (RenderOptions& options) { options.verbosity = Verbosity::verbose; }},
        {"--list-parameters", 0, nullptr, {}, [] (RenderOptions& options) { options.listParameters = true; }},
        {"--list-classes", 0, nullptr, {}, [] (RenderOptions& options) { options.listClasses = true; }},
    };
    return kOptions;
}

// Only the full name matches; an abbreviation such as "--out" is unknown.
const OptionDefinition* findOption (const std::string& name)
{
    for (const OptionDefinition& option : allOptions ())
        if (name == option.name)
            return &option;
    return nullptr;
}

const OptionDefinition* findShortOption (char shortName)
{
    for (const OptionDefinition& option : allOptions ())
        if (option.shortName != 0 && shortName == option.shortName)
            return &option;
    return nullptr;
}

// Hands an option its value; null when it took it, else why not.
std::optional<std::string> applyValue (const OptionDefinition& option, const std::string& name,
                                       const std::string& value, RenderOptions& options)
{
    // Covers a value left empty, as in "--gain=", and one that is missing, for which takeNextValue
    // returns an empty string. valueName is not null here, because the callers deal with flags
    // first.
    if (value.empty ())
        return "option " + name + " needs a value (" + name + " " + option.valueName + ")";
    std::string error;
    if (!option.setValue (options, value, error))
        return error;
    return std::nullopt;
}

// Returns a fresh result, so options set before the error are not handed out with it.
ParseResult failure (std::string reason)
{
    ParseResult result;
    result.outcome = ParseOutcome::error;
    result.error = std::move (reason);
    return result;
}

// The next argument as an option's value, unless it is a long option (a
// value of its own may start with a single dash: "-g -6dB", "-o -").
std::string takeNextValue (int argc, const char* const* argv, int& next)
{
    // next moves on only when the argument is taken, so a long option after "-o" is still there to
    // be read. "--" counts as one too and is not taken as a value.
    if (next < argc && argv[next] && std::strncmp (argv[next], "--", 2) != 0)
        return argv[next++];
    return {};
}

// A short argument ("-qv", "-o FILE", "-qoFILE", "-o=FILE"): its flags in
// turn; an option with a value takes the rest of the argument, or else the
// next argument. next is the index of the next argument to read.
std::optional<std::string> parseShortGroup (const std::string& argument, int argc, const char* const* argv, int& next,
                                            RenderOptions& options)
{
    // Starts behind the dash. In "-qo=x.wav", q is set as a flag, then o takes the rest, "=x.wav",
    // as "x.wav".
    for (size_t at = 1; at < argument.size (); ++at)
    {
        const std::string name = std::string ("-") + argument[at];
        const OptionDefinition* option = findShortOption (argument[at]);
        // Names the single letter, and the whole argument as well when the letter stands further
        // inside a group.
        if (!option)
            return "unknown option '" + name + "'" + (at > 1 ? " in '" + argument + "'" : std::string ()) +
                   " (see --help)";
        if (!option->valueName)
        {
            // Without this test, "-q=1" would be reported as an unknown option "-=".
            if (at + 1 < argument.size () && argument[at + 1] == '=')
                return "option " + name + " takes no value";
            option->setFlag (options);
            continue;
        }
        std::string value = argument.substr (at + 1);
        // Tested before the empty case, so "-o=" ends up with an empty value and is refused
        // instead of taking the next argument.
        if (!value.empty () && value[0] == '=')
            value.erase (0, 1);
        else if (value.empty ())
            value = takeNextValue (argc, argv, next);
        // An option with a value ends the group, since the rest of the argument has been used up.
        return applyValue (*option, name, value, options);
    }
    return std::nullopt;
}

// "--name", "--name=VALUE" or "--name VALUE".
std::optional<std::string> parseLongOption (const std::string& argument, int argc, const char* const* argv, int& next,
                                            RenderOptions& options)
{
    const size_t equals = argument.find ('=');
    // Without an equals sign, find returns npos and the name is the whole argument.
    const std::string name = argument.substr (0, equals);
    const OptionDefinition* option = findOption (name);
    if (!option)
        return "unknown option '" + name + "' (see --help)";
    // Tells "--gain=", whose empty value is an error, from "--gain", which looks to the next
    // argument. A value starting with two dashes can be given only after the equals sign.
    const bool hasValue = equals != std::string::npos;
    if (!option->valueName)
    {
        if (hasValue)
            return "option " + name + " takes no value";
        option->setFlag (options);
        return std::nullopt;
    }
    const std::string value = hasValue ? argument.substr (equals + 1) : takeNextValue (argc, argv, next);
    return applyValue (*option, name, value, options);
}

// The output of every file: its default name, in the folder -o names if it
// names one. Null when that works; otherwise why not.
std::optional<std::string> assignOutputs (const std::string& givenOutput, std::vector<RenderFile>& files)
{
    namespace fs = std::filesystem;
    // With an error code, is_directory returns false for a path that does not exist instead of
    // throwing.
    std::error_code ignored;
    // The standard output is ruled out first, so its path is never looked up as a folder.
    const bool toFolder = !givenOutput.empty () && givenOutput != kStandardOutputPath &&
                          fs::is_directory (givenOutput, ignored);
    // One output file or stream cannot hold several renders, so with more than one file only a
    // folder or no -o at all will do.
    if (files.size () > 1 && !givenOutput.empty () && !toFolder)
        return givenOutput == kStandardOutputPath
                   ? std::string ("-o - takes one MIDI file: a WAV stream holds one render")
                   : "with several MIDI files, -o names a folder to write them into ('" + givenOutput + "' is none)";
    // With -o naming the folder "out", songs/a.mid goes to out/a.wav; with any other -o the single
    // file gets that path as given; without -o it goes to a.wav.
    for (RenderFile& file : files)
    {
        if (!givenOutput.empty () && !toFolder)
            file.outputPath = givenOutput;
        else if (toFolder)
            file.outputPath = (fs::path (givenOutput) / defaultOutputPath (file.midiPath)).string ();
        else
            file.outputPath = defaultOutputPath (file.midiPath);
    }
    // Default names drop the folder of the input, so a/song.mid and b/song.mid both give song.wav.
    // Stopping here keeps the second render from replacing the first.
    for (size_t i = 0; i < files.size (); ++i)
        for (size_t j = 0; j < i; ++j)
            if (files[i].outputPath == files[j].outputPath)
                return "'" + files[j].midiPath + "' and '" + files[i].midiPath + "' would both write '" +
                       files[i].outputPath + "'; render them one at a time with -o";
    return std::nullopt;
}

} // namespace

// Copies every setting and swaps in the two paths of one file, so that each render has options of
// its own.
RenderOptions RenderOptions::forFile (const RenderFile& file) const
{
    RenderOptions one = *this;
    one.midiPath = file.midiPath;
    one.outputPath = file.outputPath;
    return one;
}

ParseResult parseOptions (int argc, const char* const* argv, const std::string& defaultBundlePath)
{
    ParseResult result;
    // A reference into the result, so what the setters write is returned without another copy.
    RenderOptions& options = result.options;
    // Set before the walk so that --bundle can replace it.
    options.bundlePath = defaultBundlePath;
    bool optionsEnded = false;
    // The loop has no step of its own: next is moved on below and again by an option that takes
    // the following argument as its value.
    for (int next = 1; next < argc;)
    {
        const std::string argument = argv[next] ? argv[next] : "";
        ++next;
        // Ends the walk at once, so mistakes later on the command line are not reported, while an
        // earlier one has already been.
        if (!optionsEnded && (argument == "--help" || argument == "-h"))
        {
            result.outcome = ParseOutcome::help;
            return result;
        }
        if (!optionsEnded && argument == "--version")
        {
            result.outcome = ParseOutcome::version;
            return result;
        }
        // Has to come before the first characters are looked at. An empty path also stands for the
        // demo phrase, so it must not get in as a file.
        if (argument.empty ())
            return failure ("empty argument (see --help)");
        // After this every argument is a file, which allows names that begin with a dash.
        if (!optionsEnded && argument == "--")
        {
            optionsEnded = true;
            continue;
        }
        std::optional<std::string> error;
        // The path of the standard input begins with a dash too, so it is tested for before the
        // options are.
        if (optionsEnded || argument[0] != '-' || argument == kStandardInputPath)
            options.files.push_back ({argument, {}});
        else if (argument[1] != '-')
            error = parseShortGroup (argument, argc, argv, next, options);
        else
            error = parseLongOption (argument, argc, argv, next, options);
        if (error)
            return failure (*error);
    }
    if (options.bundlePath.empty ())
        return failure ("missing --bundle PATH (the built Pelmora.vst3; see --help)");
    // The first read uses the stream up, so a second file from it would find nothing.
    if (std::count_if (options.files.begin (), options.files.end (),
                       [] (const RenderFile& file) { return file.midiPath == kStandardInputPath; }) > 1)
        return failure ("the standard input (-) can be read once only");
    // Needs to happen before the outputs are assigned: the demo phrase gets its output path like
    // any file, and front below needs an entry.
    if (options.files.empty ())
        options.files.push_back ({}); // the demo phrase
    if (const auto error = assignOutputs (options.outputPath, options.files))
        return failure (*error);
    // Until here outputPath held what -o gave, which assignOutputs had to read first. Now both
    // paths are those of the first file.
    options.midiPath = options.files.front ().midiPath;
    options.outputPath = options.files.front ().outputPath;
    result.outcome = ParseOutcome::run;
    return result;
}

std::string defaultOutputPath (const std::string& midiPath)
{
    // An empty path is the demo phrase.
    if (midiPath.empty ())
        return kDefaultOutputPath;
    if (midiPath == kStandardInputPath)
        return kStandardInputOutputPath;
    namespace fs = std::filesystem;
    const fs::path input (midiPath);
    // Only the file name is kept, so the output falls into the current directory: songs/a.mid
    // becomes a.wav.
    fs::path output = input.filename ();
    // A path such as "songs/" has no file name, and "." and ".." are folders, so there is nothing
    // to build a name from.
    if (output.empty () || output == "." || output == "..")
        output = kDefaultOutputPath;
    else
        output.replace_extension (".wav");
    std::error_code ignored;
    // Keeps a render from overwriting its own input. An input called a.wav would give a.wav again,
    // so it becomes a.wav.wav. equivalent also finds the same file under another spelling or
    // through a link; when the output does not exist yet, it returns false.
    if (output == input.filename () || fs::equivalent (input, output, ignored))
        output = input.filename ().string () + ".wav";
    return output.string ();
}

// The sample rate and block size figures and the default names come from constants. The option
// list and the other figures, such as the default tail of 2 seconds, are typed out here, so a
// change to the table or to a default has to be made in this text too.
std::string usageText (const std::string& programName)
{
    return "Usage: " + programName +
           " [options] [--] [MIDI-FILE...]\n"
           "Renders Standard MIDI Files through the Pelmora VST3 plug-in into WAV files.\n"
           "Without a MIDI file it plays a built-in MPE demo phrase.\n"
           "\n"
           "  MIDI-FILE              Standard MIDI File (type 0, 1 or 2, or RIFF RMID) to render,\n"
           "                         - for the standard input; several render one after the\n"
           "                         other, each to its own WAV file\n"
           "  -o, --output FILE      WAV file to write, - for the standard output, or a folder\n"
           "                         to write into (default: the MIDI file's name with .wav,\n"
           "                         in the current directory; " +
           kDefaultOutputPath +
           " for the demo phrase)\n"
           "  -r, --sample-rate N    " +
           std::to_string (kMinimumSampleRate) + " to " + std::to_string (kMaximumSampleRate) + " Hz (default " +
           std::to_string (kDefaultSampleRate) +
           ")\n"
           "  -q, --quiet            print only errors and warnings\n"
           "  -v, --verbose          print the full summary (RMS, events, parameter changes)\n"
           "  -g, --gain GAIN        scale the output by a factor (0.5) or in decibels (-6dB)\n"
           "  --bundle PATH          the plug-in bundle (default: the bundle of this build or\n"
           "                         installation)\n"
           "  --class NAME           plug-in class (default \"" +
           kDefaultClassName +
           "\")\n"
           "  --midi FILE            the MIDI file, as MIDI-FILE\n"
           "  --float                write 32-bit float samples (default 24-bit PCM)\n"
           "  --block-size N         frames per processing call, 1 to " +
           std::to_string (kMaximumBlockSize) + " (default " + std::to_string (kDefaultBlockSize) +
           ")\n"
           "  --tail SECONDS         release time rendered after the last event (default 2)\n"
           "  --set NAME=VALUE       set a parameter (title or ID) to VALUE in the unit's own\n"
           "                         terms, as --list-parameters shows them (repeatable)\n"
           "  --set-normalized NAME=VALUE\n"
           "                         set a parameter to a normalized VALUE from 0 to 1\n"
           "  --preset NAME|INDEX    choose one of the unit's presets before rendering\n"
           "  --load-state FILE      apply a saved plug-in state before rendering\n"
           "  --save-state FILE      save the plug-in state after rendering\n"
           "  --mpe auto|on|off      play the file as MPE (on), every channel on its own (off),\n"
           "                         or as the file shows (auto, the default)\n"
           "  --allow-silent         render even when the plug-in found no audio unit, and\n"
           "                         succeed when the render is silent\n"
           "  --list-classes         list the bundle's plug-in classes and exit\n"
           "  --list-parameters      list the chosen class's parameters and what they accept\n"
           "  --version              show the version and exit\n"
           "  -h, --help             show this text\n";
}

} // namespace Pelmora::render
