/*
 * Starts the render tool as a child process and collects its exit status and what it wrote. The
 * constructor of RunningTool wires the three standard streams to files, a pipe or a
 * pseudo-terminal and spawns the tool; finish drains the pipe, waits for the process and gathers
 * the output into a ToolRun. Between the two a caller may send signals. A failed start shows up as
 * an explanation in standardError. The pid is reset once the process has been reaped, so later
 * signals and the destructor leave it alone.
 */
#include "toolprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace Pelmora::render::test {
namespace {

// A file that cannot be opened reads as an empty string.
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
        // The equals sign is part of the prefix, so setting PATH does not drop a variable named
        // PATH_EXTRA.
        for (const auto& [name, value] : launch.environment)
            replaced = replaced || variable.rfind (name + "=", 0) == 0;
        if (!replaced)
            variables.push_back (variable);
    }
    for (const auto& [name, value] : launch.environment)
        variables.push_back (std::string (name).append (1, '=').append (value));
    return variables;
}

// The result points into the strings' own storage, so they must outlive it and stay unmodified
// until the spawn. The closing null ends the array, as argv and envp require.
std::vector<char*> pointers (std::vector<std::string>& strings)
{
    std::vector<char*> result;
    result.reserve (strings.size () + 1);
    for (std::string& text : strings)
        result.push_back (text.data ());
    result.push_back (nullptr);
    return result;
}

} // namespace

// A pseudo-terminal for the tool's streams: its reading side collects what
// the tool writes in a thread of its own (a full terminal would stop the
// tool), and holds the tool's side open until the tool is done, so that
// reading ends only then.
class RunningTool::TerminalReader
{
public:
    TerminalReader ()
    {
        controller = posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (controller < 0 || grantpt (controller) != 0 || unlockpt (controller) != 0)
            return;
        const char* name = ptsname (controller);
        if (!name)
            return;
        devicePath = name;
        // Opened last, so a device descriptor of zero or more means the whole setup worked; after
        // an earlier return valid is false and no thread runs.
        device = open (name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (device >= 0)
            reader = std::thread ([this] {
                char buffer[4096];
                for (;;)
                {
                    const ssize_t count = read (controller, buffer, sizeof (buffer));
                    if (count > 0)
                        text.append (buffer, static_cast<size_t> (count));
                    else if (count == 0 || errno != EINTR)
                        break; // EIO: every writer has closed it
                }
            });
    }
    ~TerminalReader () { finish (); }
    TerminalReader (const TerminalReader&) = delete;
    TerminalReader& operator= (const TerminalReader&) = delete;

    bool valid () const { return device >= 0; }
    const std::string& path () const { return devicePath; }

    // Once the tool has ended: everything it wrote.
    std::string finish ()
    {
        // The order matters: the reader's loop ends only when the device side is closed, so
        // joining first would wait forever. The text is read after the join, when no thread
        // appends to it any more. A second call, such as the destructor's, finds nothing left to
        // close.
        if (device >= 0)
        {
            close (device);
            device = -1;
        }
        if (reader.joinable ())
            reader.join ();
        if (controller >= 0)
        {
            close (controller);
            controller = -1;
        }
        return text;
    }

private:
    int controller = -1;
    int device = -1;
    std::string devicePath;
    std::thread reader;
    std::string text;
};

// Lines that begin with either of the two "misbehaving" prefixes are left out here but remain in
// standardError.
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
    // The counter gives runs that share a scratch directory separate capture files, also when
    // started from several threads.
    static std::atomic<int> runNumber {0};
    const std::string stem = scratch.path ("run" + std::to_string (runNumber++));
    outPath = stem + ".out";
    errPath = stem + ".err";

    std::vector<std::string> argumentStrings = {PELMORA_RENDER_TOOL};
    argumentStrings.insert (argumentStrings.end (), arguments.begin (), arguments.end ());
    std::vector<char*> argv = pointers (argumentStrings);
    std::vector<std::string> environment = environmentFor (launch);
    std::vector<char*> envp = pointers (environment);

    // Close-on-exec keeps both original ends out of the tool, which gets only the duplicate made
    // on descriptor 1.
    int pipeEnds[2] = {-1, -1};
    if (launch.standardOutputIsPipe && pipe2 (pipeEnds, O_CLOEXEC) != 0)
    {
        // finish hands this text back as standardError.
        startError = "could not make a pipe";
        return;
    }
    outputPiped = launch.standardOutputIsPipe;
    pipeReadLimit = launch.pipeReadLimit;
    if (launch.standardInputIsTerminal || launch.standardOutputIsTerminal || launch.standardErrorIsTerminal)
    {
        terminal = std::make_unique<TerminalReader> ();
        if (!terminal->valid ())
        {
            startError = "could not make a pseudo-terminal";
            return;
        }
    }
    // O_NOCTTY keeps the terminal from becoming the tool's controlling terminal.
    const auto openTerminal = [&] (posix_spawn_file_actions_t& actions, int descriptor) {
        posix_spawn_file_actions_addopen (&actions, descriptor, terminal->path ().c_str (), O_RDWR | O_NOCTTY, 0);
    };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    if (launch.standardInputIsTerminal)
        openTerminal (actions, 0);
    else
        posix_spawn_file_actions_addopen (&actions, 0,
                                          launch.standardInputPath.empty () ? "/dev/null"
                                                                            : launch.standardInputPath.c_str (),
                                          O_RDONLY, 0);
    if (launch.standardOutputIsTerminal)
        openTerminal (actions, 1);
    else if (launch.standardOutputIsPipe)
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], 1);
    else
        posix_spawn_file_actions_addopen (&actions, 1, outPath.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (launch.standardErrorIsTerminal)
        openTerminal (actions, 2);
    else
        posix_spawn_file_actions_addopen (&actions, 2, errPath.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added. With the directory change last, a relative
    // standardInputPath is still resolved against this process's directory.
    if (!launch.workingDirectory.empty ())
        posix_spawn_file_actions_addchdir_np (&actions, launch.workingDirectory.c_str ());

    // posix_spawn returns its error number, and it takes argv[0] as a path without searching PATH.
    const int spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data (), envp.data ());
    posix_spawn_file_actions_destroy (&actions);
    if (launch.standardOutputIsPipe)
    {
        // While this process held the write end, finish would never see the end of the pipe.
        close (pipeEnds[1]);
        pipeReader = pipeEnds[0];
    }
    if (spawned != 0)
    {
        // kill with a pid of -1 would signal every process it may reach, hence the checks for a
        // positive pid before each kill.
        pid = -1;
        startError = "could not start " + argumentStrings[0];
    }
}

RunningTool::~RunningTool ()
{
    // A tool that was never finished is killed and then reaped through finish, so no process
    // outlives the object.
    if (pid > 0)
    {
        kill (pid, SIGKILL);
        finish ();
    }
    // Still open here when the spawn failed, because finish returns before it gets to the pipe.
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
    // The pipe is drained before the wait: a tool blocked on a full pipe would never exit, and
    // waitpid would never return.
    if (pipeReader >= 0)
    {
        char buffer[65536];
        for (;;)
        {
            // A limit of zero means read to the end. Otherwise no read asks for more than is left,
            // so the subtraction cannot wrap: with a limit of 100000 and 65536 bytes collected,
            // the next asks for 34464.
            const size_t wanted = pipeReadLimit > 0 ? std::min (sizeof (buffer), pipeReadLimit - pipedOutput.size ())
                                                    : sizeof (buffer);
            if (wanted == 0)
                break;
            const ssize_t count = read (pipeReader, buffer, wanted);
            if (count > 0)
                pipedOutput.append (buffer, static_cast<size_t> (count));
            else if (count == 0 || errno != EINTR)
                break;
        }
        // The reader goes away, as `head` does.
        close (pipeReader);
        pipeReader = -1;
    }
    int status = 0;
    // A signal handled in this process can interrupt the wait, which is then repeated.
    while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
        ;
    pid = -1;
    // A tool ended by a signal has exitCode -1 and the signal's number; one that exited has signal
    // 0.
    run.exited = WIFEXITED (status);
    run.exitCode = run.exited ? WEXITSTATUS (status) : -1;
    run.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    // The capture files are read only after the tool has ended. A stream sent to the terminal has
    // no capture file, so its text is in terminalOutput instead.
    run.standardOutput = outputPiped ? pipedOutput : readText (outPath);
    run.standardError = readText (errPath);
    if (terminal)
        run.terminalOutput = terminal->finish ();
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
