// The main thread for a host that runs it through an event loop of its own
// (a Linux host's UI thread, offered to plug-in views as a run loop that
// watches file descriptors and fires timers).
//
// While such a host shows a view, it watches every descriptor of
// mainThreadEventDescriptors and also calls handleMainThreadEvents every
// kMainThreadEventIntervalMs: then the main queue's work, the display's
// events and the views' redraws run on that thread. The descriptors become
// readable when there is something to do: one is signalled whenever work is
// posted to the main queue, another is the display connection.
#pragma once

#include <vector>

namespace Pelmora::platform {

constexpr int kMainThreadEventIntervalMs = 50;

// The descriptors to watch now; the display's joins once a view has needed
// the display (after NSView::initWithNativeWindow).
std::vector<int> mainThreadEventDescriptors ();

// Runs what waits: the window system's events for the views, the main
// queue's work posted so far, the redraws they asked for. Main thread
// only; does nothing elsewhere.
void handleMainThreadEvents ();

// For a host whose UI thread is not the process's first thread: while it
// shows a view, the thread that runs its event loop serves as the main
// thread. Called on that thread as a view is attached: true when the
// calling thread is the main thread from then on, because it already was
// or because no thread serves a view now and it takes over (isMainThread
// then answers true there and false on the first thread, the main run
// loop and the main queue run there); false while another thread serves,
// which stays the main thread. Each true is ended by one resignMainThread,
// from any thread; after the last, the first thread is the main thread
// again. Knowingly different: on macOS the main thread never moves (and the
// host's UI thread is always it).
bool serveAsMainThread ();
void resignMainThread ();

} // namespace Pelmora::platform
