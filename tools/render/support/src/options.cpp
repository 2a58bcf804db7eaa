#include "rendersupport/options.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

namespace Pelmora::render {
namespace {

using ValueSetter = std::function<bool (RenderOptions&, const std::string& value, std::string& error)>;
using FlagSetter = std::function<void (RenderOptions&)>;

struct OptionSpec
{
    const char* name;      // with its leading dashes
    char shortName;        // 0 for none
    const char* valueName; // null for a flag
    ValueSetter setValue;
    FlagSetter setFlag;
};

bool parseWholeNumber (const std::string& text, int minimum, int maximum, int& value)
{
    int parsed = 0;
    const char* end = text.data () + text.size ();
    const auto [next, status] = std::from_chars (text.data (), end, parsed);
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
    if (status != std::errc () || next != end || !std::isfinite (parsed) || parsed < 0.0 || parsed > maximum)
        return false;
    value = parsed;
    return true;
}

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
        const size_t equals = value.find ('=');
        if (equals == 0 || equals == std::string::npos || equals + 1 == value.size ())
        {
            error = "invalid " + std::string (option) + " '" + value + "': expected NAME=VALUE";
            return false;
        }
        options.settings.push_back ({value.substr (0, equals), value.substr (equals + 1), normalized});
        return true;
    };
}

const std::vector<OptionSpec>& allOptions ()
{
    static const std::vector<OptionSpec> kOptions = {
        {"--bundle", 0, "PATH", text (&RenderOptions::bundlePath), {}},
        {"--class", 0, "NAME", text (&RenderOptions::className), {}},
        {"--midi", 0, "FILE", text (&RenderOptions::midiPath), {}},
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

const OptionSpec* findOption (const std::string& name)
{
    for (const OptionSpec& option : allOptions ())
        if (name == option.name)
            return &option;
    return nullptr;
}

const OptionSpec* findShortOption (char shortName)
{
    for (const OptionSpec& option : allOptions ())
        if (option.shortName != 0 && shortName == option.shortName)
            return &option;
    return nullptr;
}

bool isShortOption (const std::string& argument)
{
    return argument.size () >= 2 && argument[0] == '-' && argument[1] != '-';
}

ParseResult failure (std::string reason)
{
    ParseResult result;
    result.outcome = ParseOutcome::error;
    result.error = std::move (reason);
    return result;
}

} // namespace

ParseResult parseOptions (int argc, const char* const* argv, const std::string& defaultBundlePath)
{
    ParseResult result;
    result.options.bundlePath = defaultBundlePath;
    std::string positional;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i] ? argv[i] : "";
        if (argument == "--help" || argument == "-h")
        {
            result.outcome = ParseOutcome::help;
            return result;
        }
        if (argument == "--version")
        {
            result.outcome = ParseOutcome::version;
            return result;
        }
        if (argument.empty ())
            return failure ("empty argument (see --help)");
        if (argument[0] != '-')
        {
            if (!positional.empty ())
                return failure ("unexpected argument '" + argument + "': one MIDI file only (see --help)");
            positional = argument;
            result.options.midiPath = argument;
            continue;
        }

        const OptionSpec* option = nullptr;
        std::string name;
        std::string value;
        bool hasValue = false;
        if (isShortOption (argument))
        {
            name = argument.substr (0, 2);
            option = findShortOption (argument[1]);
            if (!option)
                return failure ("unknown option '" + name + "' (see --help)");
            hasValue = argument.size () > 2;
            value = argument.substr (hasValue && argument[2] == '=' ? 3 : 2);
        }
        else
        {
            if (argument.size () == 2)
                return failure ("unexpected argument '" + argument + "' (see --help)");
            const size_t equals = argument.find ('=');
            name = argument.substr (0, equals);
            option = findOption (name);
            if (!option)
                return failure ("unknown option '" + name + "' (see --help)");
            hasValue = equals != std::string::npos;
            if (hasValue)
                value = argument.substr (equals + 1);
        }

        if (!option->valueName)
        {
            if (hasValue)
                return failure ("option " + name + " takes no value");
            option->setFlag (result.options);
            continue;
        }
        if (!hasValue && i + 1 < argc && argv[i + 1] && std::strncmp (argv[i + 1], "--", 2) != 0)
            value = argv[++i];
        if (value.empty ())
            return failure ("option " + name + " needs a value (" + name + " " + option->valueName + ")");
        std::string error;
        if (!option->setValue (result.options, value, error))
            return failure (error);
    }
    if (result.options.bundlePath.empty ())
        return failure ("missing --bundle PATH (the built Pelmora.vst3; see --help)");
    if (result.options.outputPath.empty ())
        result.options.outputPath = defaultOutputPath (result.options.midiPath);
    result.outcome = ParseOutcome::run;
    return result;
}

std::string defaultOutputPath (const std::string& midiPath)
{
    if (midiPath.empty ())
        return kDefaultOutputPath;
    namespace fs = std::filesystem;
    const fs::path input (midiPath);
    fs::path output = input.filename ();
    if (output.empty () || output == "." || output == "..")
        output = kDefaultOutputPath;
    else
        output.replace_extension (".wav");
    std::error_code ignored;
    if (output == input.filename () || fs::equivalent (input, output, ignored))
        output = input.filename ().string () + ".wav";
    return output.string ();
}

std::string usageText (const std::string& programName)
{
    return "Usage: " + programName +
           " [options] [MIDI-FILE]\n"
           "Renders a Standard MIDI File through the Pelmora VST3 plug-in into a WAV file.\n"
           "Without a MIDI file it plays a built-in MPE demo phrase.\n"
           "\n"
           "  MIDI-FILE              Standard MIDI File (type 0, 1 or 2, or RIFF RMID) to render\n"
           "  -o, --output FILE      WAV file to write, - for the standard output (default: the\n"
           "                         MIDI file's name with .wav, in the current directory;\n"
           "                         " +
           kDefaultOutputPath +
           " for the demo phrase)\n"
           "  -r, --sample-rate N    " +
           std::to_string (kMinimumSampleRate) + " to " + std::to_string (kMaximumSampleRate) + " Hz (default " +
           std::to_string (kDefaultSampleRate) +
           ")\n"
           "  -q, --quiet            print only errors and warnings\n"
           "  -v, --verbose          print the full summary (RMS, events, parameter changes)\n"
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
