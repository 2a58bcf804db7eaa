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

} // namespace Pelmora::platform
