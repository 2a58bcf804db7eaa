#include "toolprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace Pelmora::render::test {
namespace {

std::string readText (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char> ());
}

// This process's environment with the launch's variables set on top.
std::vector<std::string> environmentFor (const ToolLaunch& launch)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry)
    {
        const std::string variable = *entry;
        bool replaced = false;
        for (const auto& [name, value] : launch.environment)
            replaced = replaced || variable.rfind (name + "=", 0) == 0;
        if (!replaced)
            variables.push_back (variable);
    }
    for (const auto& [name, value] : launch.environment)
        variables.push_back (name + "=" + value);
    return variables;
}

std::vector<char*> pointers (std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (std::string& text : strings)
        result.push_back (text.data ());
    result.push_back (nullptr);
    return result;
}

} // namespace

std::vector<std::string> ToolRun::errorLines () const
{
    std::vector<std::string> lines;
    std::istringstream stream (standardError);
    for (std::string line; std::getline (stream, line);)
        if (line.rfind ("Pelmora: host misbehaving: ", 0) != 0 && line.rfind ("Pelmora: unit misbehaving: ", 0) != 0)
            lines.push_back (line);
    return lines;
}

RunningTool::RunningTool (const std::vector<std::string>& arguments, const ScratchDirectory& scratch,
                          const ToolLaunch& launch)
{
    static std::atomic<int> runNumber {0};
    const std::string stem = scratch.path ("run" + std::to_string (runNumber++));
    outPath = stem + ".out";
    errPath = stem + ".err";

    std::vector<std::string> argumentStrings = {PELMORA_RENDER_TOOL};
    argumentStrings.insert (argumentStrings.end (), arguments.begin (), arguments.end ());
    std::vector<char*> argv = pointers (argumentStrings);
    std::vector<std::string> environment = environmentFor (launch);
    std::vector<char*> envp = pointers (environment);

    int pipeEnds[2] = {-1, -1};
    if (launch.standardOutputIsPipe && pipe2 (pipeEnds, O_CLOEXEC) != 0)
    {
        startError = "could not make a pipe";
        return;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    if (launch.standardOutputIsPipe)
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], 1);
    else
        posix_spawn_file_actions_addopen (&actions, 1, outPath.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errPath.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!launch.workingDirectory.empty ())
        posix_spawn_file_actions_addchdir_np (&actions, launch.workingDirectory.c_str ());

    const int spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data (), envp.data ());
    posix_spawn_file_actions_destroy (&actions);
    if (launch.standardOutputIsPipe)
    {
        close (pipeEnds[1]);
        pipeReader = pipeEnds[0];
    }
    if (spawned != 0)
    {
        pid = -1;
        startError = "could not start " + argumentStrings[0];
    }
}

RunningTool::~RunningTool ()
{
    if (pid > 0)
    {
        kill (pid, SIGKILL);
        finish ();
    }
    if (pipeReader >= 0)
        close (pipeReader);
}

void RunningTool::sendSignal (int signal) const
{
    if (pid > 0)
        kill (pid, signal);
}

ToolRun RunningTool::finish ()
{
    ToolRun run;
    if (pid <= 0)
    {
        run.standardError = startError;
        return run;
    }
    if (pipeReader >= 0)
    {
        char buffer[65536];
        for (;;)
        {
            const ssize_t count = read (pipeReader, buffer, sizeof (buffer));
            if (count > 0)
                pipedOutput.append (buffer, static_cast<size_t> (count));
            else if (count == 0 || errno != EINTR)
                break;
        }
    }
    int status = 0;
    while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
        ;
    pid = -1;
    run.exited = WIFEXITED (status);
    run.exitCode = run.exited ? WEXITSTATUS (status) : -1;
    run.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    run.standardOutput = pipeReader >= 0 ? pipedOutput : readText (outPath);
    run.standardError = readText (errPath);
    return run;
}

ToolRun runRenderTool (const std::vector<std::string>& arguments, const ScratchDirectory& scratch,
                       const ToolLaunch& launch)
{
    RunningTool tool (arguments, scratch, launch);
    return tool.finish ();
}

std::string builtBundlePath ()
{
    return PELMORA_BUNDLE_PATH;
}

} // namespace Pelmora::render::test
