// Ctrl-C and SIGTERM during a render: the handler only records the signal;
// the render loop asks between blocks and stops there, so the WAV file is
// finished properly and the tool can say how much it holds. A second signal
// of the same kind ends the program at once, as without the handler (the
// file's header is kept nearly current as it is written, so that file
// reads too).
#pragma once

namespace Pelmora::render {

// Installs the handlers for SIGINT and SIGTERM, and ignores SIGPIPE so that
// a closed pipe on the output is a write error the render can stop at,
// letting the plug-in be shut down properly (see endByClosedPipe).
void installInterruptionHandlers ();

// Ends the program as a filter ends when its reader has gone: quietly, by
// SIGPIPE, so that a shell or a pipeline sees the status it expects.
[[noreturn]] void endByClosedPipe ();

// 0, or the signal that asked the render to stop.
int interruptionSignal ();

// The exit status for a stop by that signal: 128 + its number (130, 143).
int interruptedExitCode (int signal);

// "SIGINT", "SIGTERM".
const char* signalName (int signal);

} // namespace Pelmora::render
