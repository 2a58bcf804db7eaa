// How pelmora-render ends when something goes wrong: an exit code per kind
// of failure and the one line printed for it.
#pragma once

#include "rendersupport/options.h"

#include <csignal>
#include <string>

namespace Pelmora::render {

constexpr int kExitOk = 0;
constexpr int kExitUsage = Pelmora::render::kUsageExitCode;
constexpr int kExitNoBundle = 3;
constexpr int kExitBundleNotLoadable = 4;
constexpr int kExitInstanceFailed = 5;
constexpr int kExitUnknownClass = 6;
constexpr int kExitMidiUnreadable = 7;
constexpr int kExitOutputUnwritable = 8;
constexpr int kExitRenderFailed = 9;
constexpr int kExitStateFileFailed = 10;
constexpr int kExitNoUnit = 11;            // the plug-in found no audio unit (see --allow-silent)
constexpr int kExitParameterRejected = 12; // --set or --preset named what the plug-in does not have
constexpr int kExitSilent = 13;            // no notes, or a silent render (see --allow-silent)
// Stopped by SIGINT or SIGTERM: 128 + the signal (interruption.h).
// The reader of the WAV stream went away: reported without a message, and
// the program then ends by SIGPIPE, as filters do (interruption.h).
constexpr int kExitPipeClosed = 128 + SIGPIPE;

constexpr const char* kProgramName = "pelmora-render";

struct ToolFailure
{
    int exitCode = kExitOk;
    std::string message; // one line, no newline
};

// Multi-line texts from libraries (the SDK's loader, say) on one line.
std::string oneLine (std::string text);

// Writes "pelmora-render: <message>" as one line to the standard error
// stream (nothing when the message is empty) and gives the exit code back.
int reportFailure (const ToolFailure& failure);

// The same for a warning that does not stop the program.
void reportWarning (const std::string& message);

} // namespace Pelmora::render
