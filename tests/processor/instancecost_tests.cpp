// What an instance costs the thread that creates it. Hosts create instances
// on their UI thread when a project opens: the wait for the unit must end as
// soon as the unit is there, not at the end of a slice of its wait.
#include "support/hostedprocessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace Pelmora::Test {
namespace {

using namespace Steinberg;

// The bound is 5 ms per instance; a shared machine and the sanitizers get a
// margin, still far below the 100 ms of a wait that ends with its slice.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kMostMillisecondsPerInstance = 40.0;
#else
constexpr double kMostMillisecondsPerInstance = 20.0;
#endif
constexpr int kInstances = 9;

TEST (InstanceCost, CreatingAnInstanceOnTheFirstThreadTakesMilliseconds)
{
    FakeUnits::FakeUnitRegistration registration;
    std::vector<double> milliseconds;
    for (int i = 0; i < kInstances; ++i)
    {
        const auto start = std::chrono::steady_clock::now ();
        {
            PluginInstance instance (plainClass ());
            ASSERT_TRUE (instance.complete ());
            ASSERT_EQ (instance.initialize (), kResultOk);
            ASSERT_EQ (instance.terminate (), kResultOk);
        }
        milliseconds.push_back (
            std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now () - start).count ());
    }
    std::sort (milliseconds.begin (), milliseconds.end ());
    EXPECT_LT (milliseconds[milliseconds.size () / 2], kMostMillisecondsPerInstance)
        << "the median instance took " << milliseconds[milliseconds.size () / 2] << " ms";
}

} // namespace
} // namespace Pelmora::Test
