// What a wait costs the thread that waits: its CPU time against the wall
// time, so that a test can tell a wait that sleeps from one that spins.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>

namespace Pelmora::TestSupport {

struct WaitCost
{
    double wallSeconds {0};
    double cpuSeconds {0};
};

inline double threadCpuSeconds ()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return double (now.tv_sec) + double (now.tv_nsec) * 1e-9;
}

// Runs the wait on the calling thread and measures it there.
inline WaitCost measureWait (const std::function<void ()>& wait)
{
    const auto wallStart = std::chrono::steady_clock::now ();
    const double cpuStart = threadCpuSeconds ();
    wait ();
    WaitCost cost;
    cost.cpuSeconds = threadCpuSeconds () - cpuStart;
    cost.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - wallStart).count ();
    return cost;
}

// A wait that sleeps costs its thread well under this share of the wall time.
constexpr double kMostCpuShareOfASleepingWait = 0.10;

} // namespace Pelmora::TestSupport
