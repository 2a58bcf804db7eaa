// The main queue's wake-up descriptor, for hosts whose own event loop runs
// the main thread: an eventfd, made on first request, that becomes readable
// whenever work is posted to the main queue, until the work is drained.
#pragma once

namespace Pelmora::platform {

// Made on the first call; -1 when the system refuses one.
int mainQueueWakeDescriptor ();
// Any thread: marks that main-queue work waits (nothing before the
// descriptor exists, as nobody watches it then).
void signalMainQueueWork () noexcept;
// Clears the mark, before the waiting work is run.
void clearMainQueueWakeUp () noexcept;

} // namespace Pelmora::platform
