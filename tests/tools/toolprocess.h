// Runs the built pelmora-render as a separate process, the way a person or a
// script runs it, and collects its exit status and both output streams.
#pragma once

#include "scratchdirectory.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Pelmora::render::test {

struct ToolRun
{
    int exitCode = -1;   // the exit status when the tool exited
    bool exited = false; // false: it was killed by a signal (a crash)
    int signal = 0;
    std::string standardOutput;
    std::string standardError;
    std::string terminalOutput; // what went to the terminal, when the launch gave one

    // The tool's own lines of the error stream; a last line without a
    // newline counts. The bundle's reports of what a host or unit got wrong,
    // which test builds add (common/hostmisbehaviour.h), are left out.
    std::vector<std::string> errorLines () const;
};

// How the process starts, beyond its arguments.
struct ToolLaunch
{
    std::vector<std::pair<std::string, std::string>> environment; // set on top of this process's
    std::string workingDirectory;                                 // empty: this process's
    bool standardOutputIsPipe = false;                            // a pipe, which cannot seek, rather than a file
    size_t pipeReadLimit = 0;      // the pipe's reader closes it after this many bytes (0: reads to the end)
    std::string standardInputPath; // a file to read as the standard input (empty: /dev/null)
    // Streams that are a terminal (one pseudo-terminal for all of them) instead.
    bool standardInputIsTerminal = false;
    bool standardOutputIsTerminal = false;
    bool standardErrorIsTerminal = false;
};

// A tool started and not yet waited for.
class RunningTool
{
public:
    RunningTool (const std::vector<std::string>& arguments, const ScratchDirectory& scratch,
                 const ToolLaunch& launch = {});
    ~RunningTool (); // kills and waits for a process not finished
    RunningTool (const RunningTool&) = delete;
    RunningTool& operator= (const RunningTool&) = delete;

    bool started () const { return pid > 0; }
    void sendSignal (int signal) const;
    // Waits for the end and collects what it wrote.
    ToolRun finish ();

private:
    class TerminalReader;

    pid_t pid = -1;
    int pipeReader = -1;
    bool outputPiped = false;
    size_t pipeReadLimit = 0;
    std::unique_ptr<TerminalReader> terminal;
    std::string outPath;
    std::string errPath;
    std::string startError;
    std::string pipedOutput;
};

// Runs PELMORA_RENDER_TOOL with the arguments and waits for it; the streams
// go through files in scratch.
ToolRun runRenderTool (const std::vector<std::string>& arguments, const ScratchDirectory& scratch,
                       const ToolLaunch& launch = {});

// The bundle this build made, as --bundle wants it.
std::string builtBundlePath ();

} // namespace Pelmora::render::test
