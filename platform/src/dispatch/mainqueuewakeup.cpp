#include "mainqueuewakeup.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Pelmora::platform {

namespace {

// Never closed: posts may come from any thread up to the process's end.
std::atomic<int> wakeDescriptor {-1};

} // namespace

int mainQueueWakeDescriptor ()
{
    static std::once_flag made;
    std::call_once (made, [] { wakeDescriptor.store (::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC)); });
    return wakeDescriptor.load ();
}

void signalMainQueueWork () noexcept
{
    const int descriptor = wakeDescriptor.load (std::memory_order_acquire);
    if (descriptor < 0)
        return;
    const uint64_t one = 1;
    // A full counter already says that work waits.
    [[maybe_unused]] const ssize_t written = ::write (descriptor, &one, sizeof one);
}

void clearMainQueueWakeUp () noexcept
{
    const int descriptor = wakeDescriptor.load (std::memory_order_acquire);
    if (descriptor < 0)
        return;
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read (descriptor, &count, sizeof count);
}

} // namespace Pelmora::platform
