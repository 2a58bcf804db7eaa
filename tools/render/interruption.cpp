#include "interruption.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace Pelmora::render {

namespace {

std::atomic<int> receivedSignal {0};
static_assert (std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void recordSignal (int signal)
{
    // Relaxed order is enough because the number is all that is passed on.
    receivedSignal.store (signal, std::memory_order_relaxed);
    // sigaction is async-signal-safe: the next signal of this kind ends the
    // program.
    struct sigaction fallback
    {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset (&fallback.sa_mask);
    sigaction (signal, &fallback, nullptr);
}

} // namespace

void installInterruptionHandlers ()
{
    struct sigaction action
    {
    };
    action.sa_handler = &recordSignal;
    sigemptyset (&action.sa_mask);
    // Restartable system calls resume after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);

    struct sigaction ignore
    {
    };
    // Writing to a closed pipe then fails with EPIPE instead of ending the program.
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    sigaction (SIGPIPE, &ignore, nullptr);
}

void endByClosedPipe ()
{
    std::fflush (nullptr);
    std::signal (SIGPIPE, SIG_DFL);
    std::raise (SIGPIPE);
    // Still here when SIGPIPE is blocked (a mask inherited from the parent):
    // the same status as a number.
    std::_Exit (interruptedExitCode (SIGPIPE));
}

int interruptionSignal ()
{
    return receivedSignal.load (std::memory_order_relaxed);
}

int interruptedExitCode (int signal)
{
    // Follows the shell convention: SIGINT (2) gives 130, SIGTERM (15) gives 143.
    return 128 + signal;
}

const char* signalName (int signal)
{
    switch (signal)
    {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        default: return "a signal";
    }
}

} // namespace Pelmora::render
