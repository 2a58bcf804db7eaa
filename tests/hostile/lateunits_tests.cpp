// Units that take their time to load. The plug-in waits up to 60 seconds
// and has no shorter limit, so units that come after the limit are raced
// against it at the HostedUnit level, whose limit a test sets; slow units
// that come in time are loaded through the built plug-in, many at once.
#include "hostedunitaccess.h"
#include "hostileunits.h"
#include "support/hostreads.h"
#include "support/plugininstance.h"

#include "fakeunits/fakeunit.h"
#include "hostedunit/hostedunit.h"
#include "hostedunit/hostedunitrecord.h"
#include "platform/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace Pelmora::HostileTests {

// The host toolkit (tests/support).
using namespace Pelmora::Test;

namespace {

using namespace std::chrono_literals;
using FakeUnits::FakeUnitConfig;

constexpr int32_t kLimitMs = 200;
constexpr int kLoadsPerDelay = 6;
constexpr auto kCleanupLimit = 5s;
constexpr char kTimedOutMessage[] = "timed out waiting for AUv3 to load";

// Arrival times around the limit: well before, within the last slice of the
// wait, at it, and after it.
const std::chrono::milliseconds kLoadDelays[] = {50ms, 150ms, 190ms, 200ms, 205ms, 230ms, 400ms};

class ArrivalAtTheLimit : public testing::TestWithParam<std::chrono::milliseconds>
{
};

// Several units load at once, each arriving about when its waiter gives up.
// Whichever side wins, the outcome is whole: a loaded unit with its tree and
// observer, reporting to the listener; or none, the message saying why, and
// the late unit gone without a report.
TEST_P (ArrivalAtTheLimit, EachLoadEitherHasItsUnitOrDropsItWhole)
{
    FakeUnitConfig config = channelControlFake ();
    config.loadDelay = GetParam ();
    FakeUnits::FakeUnitRegistration registration (config);
    const auto& description = FakeUnits::kPelmoraComponent;

    std::atomic<int> loadedCount {0};
    std::vector<std::thread> loaders;
    loaders.reserve (kLoadsPerDelay);
    for (int i = 0; i < kLoadsPerDelay; ++i)
    {
        loaders.emplace_back ([&] () {
            HostedUnit hostedUnit;
            std::atomic<int> reports {0};
            hostedUnit.setParameterListener ([&reports] (uint64_t, float) { ++reports; });
            const LoadResult load = hostedUnit.loadUnit (description.componentType, description.componentSubType,
                                                         description.componentManufacturer, kLimitMs);
            const auto record = HostedUnitTestAccess::record (hostedUnit);
            if (load.loaded ())
            {
                ++loadedCount;
                EXPECT_EQ (load.message, "");
                EXPECT_NE (record->audioUnit, nullptr);
                EXPECT_NE (record->observerToken, nullptr);
                EXPECT_EQ (hostedUnit.listParameters ().size (), config.parameters.size ());
                auto* unit = static_cast<FakeUnits::FakeUnit*> (record->audioUnit.get ());
                unit->reportFromOwnThread (config.parameters.front ().address, 0.75f);
                EXPECT_EQ (reports.load (), 1);
            }
            else
            {
                EXPECT_EQ (load.status, LoadStatus::timedOut);
                EXPECT_EQ (load.message, kTimedOutMessage);
                EXPECT_EQ (record->audioUnit, nullptr);
                EXPECT_EQ (record->parameterTree, nullptr);
                EXPECT_EQ (record->observerToken, nullptr);
                EXPECT_TRUE (hostedUnit.listParameters ().empty ());
                EXPECT_EQ (reports.load (), 0);
            }
        });
    }
    for (std::thread& loader : loaders)
        loader.join ();

    // Every unit made, late or not, is gone once its HostedUnit and its
    // loading task are.
    const FakeUnits::FakeUnitProbe& probe = registration.probe ();
    ASSERT_TRUE (probe.waitForInstantiationsFinished (kLoadsPerDelay, kCleanupLimit));
    EXPECT_TRUE (probe.waitForUnitsDestroyed (kLoadsPerDelay, kCleanupLimit));
    EXPECT_EQ (probe.unitsCreated (), kLoadsPerDelay);
    if (GetParam () < 100ms)
    {
        EXPECT_EQ (loadedCount.load (), kLoadsPerDelay) << "units well within the limit";
    }
    if (GetParam () > 300ms)
    {
        EXPECT_EQ (loadedCount.load (), 0) << "units well past the limit";
    }
}

INSTANTIATE_TEST_SUITE_P (Delays, ArrivalAtTheLimit, testing::ValuesIn (kLoadDelays),
                          [] (const auto& paramInfo) { return std::to_string (paramInfo.param.count ()) + "ms"; });

// Through the plug-in: slow units that come within its limit, for instances
// a host creates on several threads at once. Each instance waits for its
// own unit only; none waits for the others.
TEST (SlowUnits, InstancesCreatedAtOnceEachGetTheirUnitAfterOneDelay)
{
    constexpr auto kSlowLoad = 700ms;
    constexpr int kInstances = 8;
    ASSERT_TRUE (Pelmora::Test::bundleModule ());
    FakeUnitConfig config = channelControlFake ();
    config.loadDelay = kSlowLoad;
    FakeUnits::FakeUnitRegistration registration (config);

    const auto start = std::chrono::steady_clock::now ();
    std::vector<std::thread> creators;
    creators.reserve (kInstances);
    for (int i = 0; i < kInstances; ++i)
    {
        creators.emplace_back ([&, i] () {
            PluginInstance instance (pluginClasses ()[size_t (i) % pluginClasses ().size ()]);
            ASSERT_TRUE (instance.complete ());
            ASSERT_EQ (instance.initialize (), Steinberg::kResultOk);
            EXPECT_FALSE (parameterIds (*instance.controller ()).empty ()) << "the slow unit was not loaded";
        });
    }
    for (std::thread& creator : creators)
        creator.join ();
    const auto took = std::chrono::steady_clock::now () - start;
    EXPECT_GE (took, kSlowLoad);
    EXPECT_LT (took, kSlowLoad * 3) << "the loads waited for each other";
    EXPECT_EQ (registration.probe ().unitsAlive (), 0);
}

// A host creating an instance on the main thread: while the constructor
// waits for the unit, the main run loop runs what other components posted
// to the main queue, here a host timer that creates, uses and releases a
// second instance (whose own wait then runs inside main-queue work, where
// the main run loop returns at once). Both instances come out whole, and
// the one being built is not touched before its constructor returns.
TEST (SlowUnits, MainQueueWorkOfOthersRunsDuringTheLoadAndLeavesBothInstancesWhole)
{
    constexpr auto kSlowLoad = 300ms;
    ASSERT_TRUE (Pelmora::Test::bundleModule ());
    FakeUnitConfig config = channelControlFake ();
    config.loadDelay = kSlowLoad;
    FakeUnits::FakeUnitRegistration registration (config);
    const size_t expectedIds = config.parameters.size () + size_t {16} * 12; // and the controller parameters

    bool timerRan = false;
    size_t timerInstanceIds = 0;
    platform::dispatch_async (platform::dispatch_get_main_queue (), [&] () {
        PluginInstance other (pluginClasses ().front ());
        ASSERT_TRUE (other.complete ());
        ASSERT_EQ (other.initialize (), Steinberg::kResultOk);
        timerInstanceIds = parameterIds (*other.controller ()).size ();
        timerRan = true;
    });
    PluginInstance instance (pluginClasses ().back ());
    EXPECT_TRUE (timerRan) << "main-queue work did not run while the constructor waited";
    EXPECT_EQ (timerInstanceIds, expectedIds);
    ASSERT_TRUE (instance.complete ());
    ASSERT_EQ (instance.initialize (), Steinberg::kResultOk);
    EXPECT_EQ (parameterIds (*instance.controller ()).size (), expectedIds);
    EXPECT_EQ (registration.probe ().unitsCreated (), 2);
    instance.release ();
    EXPECT_EQ (registration.probe ().unitsAlive (), 0);
}

} // namespace
} // namespace Pelmora::HostileTests
