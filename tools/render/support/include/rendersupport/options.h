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
// MIDI-FILE - : the MIDI file read from the standard input, and the output
// named for it when -o is not given.
constexpr const char* kStandardInputPath = "-";
constexpr const char* kStandardInputOutputPath = "pelmora-stdin.wav";
// --gain: a factor up to this, or decibels up to its level (+20 dB).
constexpr double kMaximumGain = 10.0;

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

// One MIDI file of the command line and the WAV file it renders to.
struct RenderFile
{
    std::string midiPath;   // kStandardInputPath for the standard input; empty: the demo phrase
    std::string outputPath; // kStandardOutputPath for the standard output
};

struct RenderOptions
{
    std::string bundlePath;                    // --bundle PATH
    std::string className = kDefaultClassName; // --class NAME
    std::vector<RenderFile> files;             // MIDI-FILE... and --midi FILE, in order; see parseOptions ()
    std::string midiPath;                      // the render in hand: one of files
    std::string outputPath;                    // the render in hand: one of files
    int sampleRate = kDefaultSampleRate;       // --sample-rate N
    int blockSize = kDefaultBlockSize;         // --block-size N
    double tailSeconds = kDefaultTailSeconds;  // --tail SECONDS, after the last event
    double gain = 1.0;                         // -g/--gain, a factor on every sample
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
    bool fromStandardInput () const { return midiPath == kStandardInputPath; }
    // A copy set up for one of files.
    RenderOptions forFile (const RenderFile& file) const;
};

// The output when none is given: the MIDI file's name with its extension
// replaced by ".wav", in the current directory (as for a file from a
// read-only folder); kDefaultOutputPath for the demo phrase and
// kStandardInputOutputPath for the standard input. A name that would be the
// input itself gets ".wav" appended instead.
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
// short options as "-o VALUE" or "-oVALUE", and short flags group ("-qv",
// "-qo FILE"); "--" ends the options. A later option overrides an earlier
// one, --set and --set-normalized add up. Every argument that is no option
// is a MIDI file (as --midi), "-" the standard input (once). --bundle is
// required (except with --help and --version) unless defaultBundlePath is
// given, which then stands in for it.
// files holds one entry per MIDI file, or one for the demo phrase when
// there is none. Each output is defaultOutputPath () of its file, inside the
// folder -o names when it names an existing one; otherwise -o is the output
// of the only file ("-" the standard output), and is refused for several.
// Two files that would write the same output are refused. midiPath and
// outputPath are the first file's.
ParseResult parseOptions (int argc, const char* const* argv, const std::string& defaultBundlePath = std::string ());

// The --help text, ending with a newline.
std::string usageText (const std::string& programName);

} // namespace Pelmora::render
