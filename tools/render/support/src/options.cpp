#include "rendersupport/options.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>

namespace pelmora::render {
namespace {

using ValueSetter = std::function<bool (RenderOptions&, const std::string& value, std::string& error)>;
using FlagSetter = std::function<void (RenderOptions&)>;

struct OptionSpec
{
    const char* name;   // with its leading dashes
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
    if (status != std::errc () || next != end || !std::isfinite (parsed) || parsed < 0.0 ||
        parsed > maximum)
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

const OptionSpec* findOption (const std::string& name)
{
    static const OptionSpec kOptions[] = {
        {"--bundle", "PATH", text (&RenderOptions::bundlePath), {}},
        {"--class", "NAME", text (&RenderOptions::className), {}},
        {"--midi", "FILE", text (&RenderOptions::midiPath), {}},
        {"--output", "FILE", text (&RenderOptions::outputPath), {}},
        {"--sample-rate", "N",
         wholeNumber (&RenderOptions::sampleRate, "--sample-rate", kMinimumSampleRate,
                      kMaximumSampleRate),
         {}},
        {"--block-size", "N",
         wholeNumber (&RenderOptions::blockSize, "--block-size", 1, kMaximumBlockSize), {}},
        {"--tail", "SECONDS",
         [] (RenderOptions& options, const std::string& value, std::string& error) {
             if (parseSeconds (value, kMaximumTailSeconds, options.tailSeconds))
                 return true;
             error = "invalid --tail '" + value + "': expected seconds from 0 to " +
                     std::to_string (static_cast<int> (kMaximumTailSeconds));
             return false;
         },
         {}},
        {"--save-state", "FILE", text (&RenderOptions::saveStatePath), {}},
        {"--load-state", "FILE", text (&RenderOptions::loadStatePath), {}},
        {"--float", nullptr, {},
         [] (RenderOptions& options) { options.sampleFormat = WavSampleFormat::float32; }},
        {"--list-parameters", nullptr, {},
         [] (RenderOptions& options) { options.listParameters = true; }},
        {"--list-classes", nullptr, {},
         [] (RenderOptions& options) { options.listClasses = true; }},
    };
    for (const OptionSpec& option : kOptions)
        if (name == option.name)
            return &option;
    return nullptr;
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
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i] ? argv[i] : "";
        if (argument == "--help" || argument == "-h")
        {
            result.outcome = ParseOutcome::help;
            return result;
        }
        if (argument.rfind ("--", 0) != 0 || argument.size () == 2)
            return failure ("unexpected argument '" + argument + "' (see --help)");

        const size_t equals = argument.find ('=');
        const std::string name = argument.substr (0, equals);
        const OptionSpec* option = findOption (name);
        if (!option)
            return failure ("unknown option '" + name + "' (see --help)");

        if (!option->valueName)
        {
            if (equals != std::string::npos)
                return failure ("option " + name + " takes no value");
            option->setFlag (result.options);
            continue;
        }

        std::string value;
        if (equals != std::string::npos)
            value = argument.substr (equals + 1);
        else if (i + 1 < argc && argv[i + 1] && std::strncmp (argv[i + 1], "--", 2) != 0)
            value = argv[++i];
        if (value.empty ())
            return failure ("option " + name + " needs a value (" + name + " " +
                            option->valueName + ")");
        std::string error;
        if (!option->setValue (result.options, value, error))
            return failure (error);
    }
    if (result.options.bundlePath.empty ())
        return failure ("missing --bundle PATH (the built Pelmora.vst3; see --help)");
    result.outcome = ParseOutcome::run;
    return result;
}

std::string usageText (const std::string& programName)
{
    return "Usage: " + programName + " --bundle PATH [options]\n"
           "Renders MIDI through the Pelmora VST3 plug-in into a WAV file.\n"
           "Without --midi it plays a built-in MPE demo phrase.\n"
           "\n"
           "  --bundle PATH        the plug-in bundle (Pelmora.vst3)\n"
           "  --class NAME         plug-in class (default \"" + kDefaultClassName + "\")\n"
           "  --midi FILE          Standard MIDI File to render (type 0 or 1)\n"
           "  --output FILE        WAV file to write (default " + kDefaultOutputPath + ")\n"
           "  --float              write 32-bit float samples (default 24-bit PCM)\n"
           "  --sample-rate N      " + std::to_string (kMinimumSampleRate) + " to " +
           std::to_string (kMaximumSampleRate) + " Hz (default " +
           std::to_string (kDefaultSampleRate) + ")\n"
           "  --block-size N       frames per processing call, 1 to " +
           std::to_string (kMaximumBlockSize) + " (default " + std::to_string (kDefaultBlockSize) +
           ")\n"
           "  --tail SECONDS       release time rendered after the last event (default 2)\n"
           "  --load-state FILE    apply a saved plug-in state before rendering\n"
           "  --save-state FILE    save the plug-in state after rendering\n"
           "  --list-classes       list the bundle's plug-in classes and exit\n"
           "  --list-parameters    list the chosen class's parameters and exit\n"
           "  --help               show this text\n";
}

} // namespace pelmora::render
