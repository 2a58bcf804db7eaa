// The command line of pelmora-render, in the manner of fluidsynth and
// timidity: the MIDI file as a positional argument, short forms of the
// common options, and an output named after the input.
#pragma once

#include "rendersupport/mpemode.h"
#include "rendersupport/wavwriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Pelmora::render {

constexpr const char* kDefaultClassName = "Pelmora (MPE)";
constexpr const char* kDefaultOutputPath = "pelmora-demo.wav";
constexpr int kDefaultSampleRate = 48000;
constexpr int kMinimumSampleRate = 8000;
constexpr int kMaximumSampleRate = 384000;
constexpr int kDefaultBlockSize = 512;
constexpr int kMaximumBlockSize = 8192;
constexpr double kDefaultTailSeconds = 2.0;
constexpr double kMaximumTailSeconds = 600.0;
// --output - : the WAV file as a stream on the standard output.
constexpr const char* kStandardOutputPath = "-";

enum class Verbosity : uint8_t
{
    quiet,   // -q: errors and warnings only
    normal,  // the announcement and the short summary
    verbose, // -v: the full summary and the tool's figures
};

// A --set or --set-normalized request, checked against the plug-in's
// parameters only once the instance exists.
struct ParameterSetting
{
    std::string name;        // a parameter title, or an ID (decimal or 0x hexadecimal)
    std::string value;       // as given
    bool normalized = false; // --set-normalized: value is 0..1
};

struct RenderOptions
{
    std::string bundlePath;                                // --bundle PATH
    std::string className = kDefaultClassName;             // --class NAME
    std::string midiPath;                                  // MIDI-FILE or --midi FILE; empty: the demo phrase
    std::string outputPath;                                // -o/--output FILE; see defaultOutputPath ()
    int sampleRate = kDefaultSampleRate;                   // --sample-rate N
    int blockSize = kDefaultBlockSize;                     // --block-size N
    double tailSeconds = kDefaultTailSeconds;              // --tail SECONDS, after the last event
    WavSampleFormat sampleFormat = WavSampleFormat::pcm24; // --float: 32-bit float
    std::string saveStatePath;                             // --save-state FILE, after rendering
    std::string loadStatePath;                             // --load-state FILE, before rendering
    bool listParameters = false;                           // --list-parameters
    bool listClasses = false;                              // --list-classes
    bool allowSilent = false;                              // --allow-silent: render without a unit, succeed silent
    MpeChoice mpe = MpeChoice::automatic;                  // --mpe auto|on|off
    bool showVersion = false;                              // --version
    Verbosity verbosity = Verbosity::normal;               // -q/--quiet, -v/--verbose
    std::vector<ParameterSetting> settings;                // --set, --set-normalized, in order
    std::string preset;                                    // --preset NAME|INDEX; empty: none

    bool toStandardOutput () const { return outputPath == kStandardOutputPath; }
};

// The output when none is given: the MIDI file's name with its extension
// replaced by ".wav", in the current directory (as for a file from a
// read-only folder); kDefaultOutputPath for the demo phrase. A name that
// would be the input itself gets ".wav" appended instead.
std::string defaultOutputPath (const std::string& midiPath);

enum class ParseOutcome : uint8_t
{
    run,     // options are complete; go ahead
    help,    // --help: print usageText () and exit 0
    version, // --version: print the version line and exit 0
    error,   // print error (one line) and exit kUsageExitCode
};

constexpr int kUsageExitCode = 2;

struct ParseResult
{
    ParseOutcome outcome = ParseOutcome::error;
    RenderOptions options;
    std::string error; // one line, no newline, when outcome is error
};

// argv[0] is the program name. Values go as "--name VALUE" or "--name=VALUE",
// short options as "-o VALUE" or "-oVALUE"; a later option overrides an
// earlier one, --set and --set-normalized add up. One argument that is no
// option is the MIDI file (as --midi). --bundle is required (except with
// --help and --version) unless defaultBundlePath is given, which then stands
// in for it. outputPath is defaultOutputPath () unless given.
ParseResult parseOptions (int argc, const char* const* argv, const std::string& defaultBundlePath = std::string ());

// The --help text, ending with a newline.
std::string usageText (const std::string& programName);

} // namespace Pelmora::render
