// Runs the built pelmora-render as a separate process, the way a person or a
// script runs it, and collects its exit status and both output streams.
#pragma once

#include "scratchdirectory.h"

#include <string>
#include <vector>

namespace pelmora::render::test {

struct ToolRun
{
    int exitCode = -1;       // the exit status when the tool exited
    bool exited = false;     // false: it was killed by a signal (a crash)
    int signal = 0;
    std::string standardOutput;
    std::string standardError;

    // The lines of the error stream; a last line without a newline counts.
    std::vector<std::string> errorLines () const;
};

// Runs PELMORA_RENDER_TOOL with the arguments; the streams go through files
// in scratch.
ToolRun runRenderTool (const std::vector<std::string>& arguments, const ScratchDirectory& scratch);

// The bundle this build made, as --bundle wants it.
std::string builtBundlePath ();

} // namespace pelmora::render::test
