#include "toolprocess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace pelmora::render::test {
namespace {

std::string readText (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char> ());
}

} // namespace

std::vector<std::string> ToolRun::errorLines () const
{
    std::vector<std::string> lines;
    std::istringstream stream (standardError);
    for (std::string line; std::getline (stream, line);)
        lines.push_back (line);
    return lines;
}

ToolRun runRenderTool (const std::vector<std::string>& arguments, const ScratchDirectory& scratch)
{
    static std::atomic<int> runNumber {0};
    const std::string stem = scratch.path ("run" + std::to_string (runNumber++));
    const std::string outPath = stem + ".out";
    const std::string errPath = stem + ".err";

    std::vector<std::string> argumentStrings = {PELMORA_RENDER_TOOL};
    argumentStrings.insert (argumentStrings.end (), arguments.begin (), arguments.end ());
    std::vector<char*> argv;
    for (std::string& argument : argumentStrings)
        argv.push_back (argument.data ());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, outPath.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errPath.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    ToolRun run;
    pid_t pid = 0;
    const int spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data (), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
    {
        run.standardError = "could not start " + argumentStrings[0];
        return run;
    }
    int status = 0;
    while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
        ;
    run.exited = WIFEXITED (status);
    run.exitCode = run.exited ? WEXITSTATUS (status) : -1;
    run.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    run.standardOutput = readText (outPath);
    run.standardError = readText (errPath);
    return run;
}

std::string builtBundlePath ()
{
    return PELMORA_BUNDLE_PATH;
}

} // namespace pelmora::render::test
