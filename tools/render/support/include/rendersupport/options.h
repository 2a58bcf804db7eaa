// The command line of pelmora-render.
#pragma once

#include "rendersupport/wavwriter.h"

#include <cstdint>
#include <string>

namespace pelmora::render {

constexpr const char* kDefaultClassName = "Pelmora (MPE)";
constexpr const char* kDefaultOutputPath = "pelmora-demo.wav";
constexpr int kDefaultSampleRate = 48000;
constexpr int kMinimumSampleRate = 8000;
constexpr int kMaximumSampleRate = 384000;
constexpr int kDefaultBlockSize = 512;
constexpr int kMaximumBlockSize = 8192;
constexpr double kDefaultTailSeconds = 2.0;
constexpr double kMaximumTailSeconds = 600.0;

struct RenderOptions
{
    std::string bundlePath;                     // --bundle PATH
    std::string className = kDefaultClassName;  // --class NAME
    std::string midiPath;                       // --midi FILE; empty: the demo phrase
    std::string outputPath = kDefaultOutputPath; // --output FILE
    int sampleRate = kDefaultSampleRate;        // --sample-rate N
    int blockSize = kDefaultBlockSize;          // --block-size N
    double tailSeconds = kDefaultTailSeconds;   // --tail SECONDS, after the last event
    WavSampleFormat sampleFormat = WavSampleFormat::pcm24; // --float: 32-bit float
    std::string saveStatePath;                  // --save-state FILE, after rendering
    std::string loadStatePath;                  // --load-state FILE, before rendering
    bool listParameters = false;                // --list-parameters
    bool listClasses = false;                   // --list-classes
};

enum class ParseOutcome : uint8_t
{
    run,   // options are complete; go ahead
    help,  // --help: print usageText () and exit 0
    error, // print error (one line) and exit kUsageExitCode
};

constexpr int kUsageExitCode = 2;

struct ParseResult
{
    ParseOutcome outcome = ParseOutcome::error;
    RenderOptions options;
    std::string error; // one line, no newline, when outcome is error
};

// argv[0] is the program name. Values go as "--name VALUE" or "--name=VALUE";
// a later option overrides an earlier one. --bundle is required (except with
// --help) unless defaultBundlePath is given, which then stands in for it.
ParseResult parseOptions (int argc, const char* const* argv,
                          const std::string& defaultBundlePath = std::string ());

// The --help text, ending with a newline.
std::string usageText (const std::string& programName);

} // namespace pelmora::render
