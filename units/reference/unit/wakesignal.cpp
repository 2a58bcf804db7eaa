/*
 * Keeps untaken posts as the count of an unnamed POSIX semaphore, so a post made before wait() is
 * not lost.
 */
#include "wakesignal.h"

#include <cerrno>
#include <system_error>

namespace Pelmora::reference {

WakeSignal::WakeSignal ()
{
    if (sem_init (&semaphore, 0, 0) != 0)
        throw std::system_error (errno, std::generic_category (), "sem_init");
}

WakeSignal::~WakeSignal ()
{
    sem_destroy (&semaphore);
}

void WakeSignal::post () noexcept
{
    sem_post (&semaphore);
}

void WakeSignal::wait () noexcept
{
    // An interruption by a signal handler is no post, so the wait starts again.
    while (sem_wait (&semaphore) != 0 && errno == EINTR)
        continue;
}

void WakeSignal::drain () noexcept
{
    // Once the count is zero the try fails with EAGAIN, which ends the loop.
    while (sem_trywait (&semaphore) == 0 || errno == EINTR)
        continue;
}

} // namespace Pelmora::reference
