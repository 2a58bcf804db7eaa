// Loading the unit, its refusals and time limit, and the way a late
// instantiation is dropped.
#include "loadedunit.h"
#include "waitcost.h"

#include "platform/dispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace Pelmora::HostedUnitTests {
namespace {

using namespace std::chrono_literals;
using FakeUnits::FakeUnitConfig;
using FakeUnits::Instantiation;

// Ceiling for events that finish on the unit's loading thread after loadUnit has returned. It
// exceeds kSlowLoad by a wide margin, so a late unit still arrives and goes within it.
constexpr auto kCleanupTimeout = 5000ms;

// The constructor of LoadedUnit has already waited for the load, so the record can be read at
// once, without polling.
TEST (HostedUnitLoading, QuickLoadSetsUnitTreeAndObserver)
{
    LoadedUnit unit;
    EXPECT_EQ (unit.load.status, LoadStatus::loaded);
    EXPECT_EQ (unit.load.message, "");
    ASSERT_NE (unit.fake (), nullptr);
    // Compares pointers: the record must hold the very tree the fake hands out, because parameter
    // changes are made and observed on that object.
    EXPECT_EQ (unit.record ().parameterTree, unit.fake ()->parameterTree ());
    EXPECT_NE (unit.record ().observerToken, nullptr);
    EXPECT_EQ (unit.registration.probe ().unitsCreated (), 1);
}

struct VersionCase
{
    // The major version sits in the upper 16 bits, then one byte each for minor and bugfix:
    // 0x00010108 is 1.1.8 and 0x00010109 is 1.1.9.
    uint32_t version;
    LoadStatus status;
    const char* message;

    // Derived from the status, so a row cannot claim a refusal and a loaded unit at the same time.
    bool loads () const { return status == LoadStatus::loaded; }
};

class HostedUnitVersion : public testing::TestWithParam<VersionCase>
{
};

TEST_P (HostedUnitVersion, OnlyVersionsAbove1_1_8Load)
{
    FakeUnitConfig config;
    config.version = GetParam ().version;
    LoadedUnit unit (config);
    EXPECT_EQ (unit.load.status, GetParam ().status);
    EXPECT_EQ (unit.load.message, GetParam ().message);
    // Each pointer is compared with loads (), so the same three lines demand all three fields
    // after a load and none of them after a refusal.
    EXPECT_EQ (unit.record ().audioUnit != nullptr, GetParam ().loads ());
    EXPECT_EQ (unit.record ().parameterTree != nullptr, GetParam ().loads ());
    EXPECT_EQ (unit.record ().observerToken != nullptr, GetParam ().loads ());
    // Only refused units are waited for. A loaded one is held by the record while the LoadedUnit
    // lives, so waiting for its end here would run out the timeout.
    if (!GetParam ().loads ())
    {
        // The refused unit is let go of, on the loading thread.
        EXPECT_TRUE (unit.registration.probe ().waitForUnitsDestroyed (1, kCleanupTimeout));
    }
}

// The rows sit tightly around the limit: 1.1.8 itself is refused and 1.1.9 is the first to load.
// 0xFFFFFFFF must load too; compared as a signed number it would be -1 and count as too old.
INSTANTIATE_TEST_SUITE_P (Versions, HostedUnitVersion,
                          testing::Values (VersionCase {0x00000000, LoadStatus::tooOld, "too old Pelmora"},
                                           VersionCase {0x00010000, LoadStatus::tooOld, "too old Pelmora"},
                                           VersionCase {0x00010108, LoadStatus::tooOld, "too old Pelmora"},
                                           VersionCase {0x00010109, LoadStatus::loaded, ""},
                                           VersionCase {0x00010200, LoadStatus::loaded, ""},
                                           VersionCase {0x00020000, LoadStatus::loaded, ""},
                                           VersionCase {0xFFFFFFFF, LoadStatus::loaded, ""}));

struct FailureCase
{
    Instantiation instantiation;
    const char* message;
};

class HostedUnitInstantiationFailure : public testing::TestWithParam<FailureCase>
{
};

// The number of units to wait for comes from the probe, because the cases differ in whether a unit
// comes into being. A fixed 1 would hang until the timeout for a case that creates none.
TEST_P (HostedUnitInstantiationFailure, FailsWithTheMessageAndStoresNothing)
{
    FakeUnitConfig config;
    config.instantiation = GetParam ().instantiation;
    // Set for every case, though the Nothing case expects the general message instead: without an
    // error there is nothing that could carry this text to the caller.
    config.errorDescription = "the component is damaged";
    LoadedUnit unit (config);
    EXPECT_EQ (unit.load.status, LoadStatus::instantiationFailed);
    EXPECT_EQ (unit.load.message, GetParam ().message);
    EXPECT_EQ (unit.record ().audioUnit, nullptr);
    EXPECT_EQ (unit.record ().parameterTree, nullptr);
    EXPECT_EQ (unit.record ().observerToken, nullptr);
    // A unit that came together with an error is dropped as well.
    EXPECT_TRUE (unit.registration.probe ().waitForUnitsDestroyed (unit.registration.probe ().unitsCreated (),
                                                                   kCleanupTimeout));
}

// ErrorWithUnit pins the precedence: when both an error and a unit arrive, the error decides the
// status and supplies the message.
INSTANTIATE_TEST_SUITE_P (Failures, HostedUnitInstantiationFailure,
                          testing::Values (FailureCase {Instantiation::Error, "the component is damaged"},
                                           FailureCase {Instantiation::ErrorWithUnit, "the component is damaged"},
                                           FailureCase {Instantiation::Nothing, "unknown error instantiating AUv3"}));

// The exception has to be caught on the way, since LoadedUnit loads in its constructor and an
// escaping one would end the test there. The unit did exist, so unlike a load that yields nothing,
// one destruction must follow.
TEST (HostedUnitLoading, UnitThatThrowsWhenAskedForItsTreeCountsAsNone)
{
    FakeUnitConfig config;
    config.throwFromParameterTree = true;
    LoadedUnit unit (config);
    EXPECT_EQ (unit.load.status, LoadStatus::instantiationFailed);
    EXPECT_EQ (unit.load.message, "unknown error instantiating AUv3");
    EXPECT_EQ (unit.record ().audioUnit, nullptr);
    EXPECT_TRUE (unit.registration.probe ().waitForUnitsDestroyed (1, kCleanupTimeout));
}

TEST (HostedUnitLoading, UnregisteredComponentFails)
{
    HostedUnit hostedUnit;
    // No fake is registered here, so the platform's own lookup fails. Its wording is not fixed by
    // these tests, which is why the message is only required to be non-empty.
    const LoadResult load = hostedUnit.loadUnit (platform::fourCharCode ("aumu"), platform::fourCharCode ("none"),
                                                 platform::fourCharCode ("Nobd"), kTestLoadTimeoutMs);
    EXPECT_EQ (load.status, LoadStatus::instantiationFailed);
    EXPECT_FALSE (load.message.empty ());
    EXPECT_EQ (HostedUnitTestAccess::record (hostedUnit)->audioUnit, nullptr);
}

TEST (HostedUnitLoading, UnitWithoutTreeLoadsWithoutObserver)
{
    FakeUnitConfig config;
    config.hasTree = false;
    // Held by pointer so that the test can destroy the whole LoadedUnit and look at the outcome
    // afterwards.
    auto unit = std::make_unique<LoadedUnit> (config);
    EXPECT_TRUE (unit->load.loaded ());
    EXPECT_EQ (unit->load.message, "");
    EXPECT_NE (unit->record ().audioUnit, nullptr);
    EXPECT_EQ (unit->record ().parameterTree, nullptr);
    EXPECT_EQ (unit->record ().observerToken, nullptr);
    // Must be taken before the reset: the registration is a member of LoadedUnit and goes with it,
    // while the shared probe keeps the counts readable.
    auto probe = unit->registration.sharedProbe ();
    unit.reset ();
    // Read without waiting: the unit has to be gone by the time the destructor returns, even
    // though there was no observer to remove.
    EXPECT_EQ (probe->unitsDestroyed (), 1);
}

TEST (HostedUnitLoading, DestroyingANeverLoadedUnitFreesItsRecord)
{
    // Weak, so that the test does not itself keep alive the record whose end it checks.
    std::weak_ptr<const HostedUnit::Record> record;
    {
        HostedUnit hostedUnit;
        record = HostedUnitTestAccess::record (hostedUnit);
        // A plain reference adds no owner. It is valid only inside this block, while hostedUnit
        // holds the record.
        const HostedUnit::Record& fields = *HostedUnitTestAccess::record (hostedUnit);
        EXPECT_EQ (fields.audioUnit, nullptr);
        EXPECT_EQ (fields.observerToken, nullptr);
        EXPECT_EQ (fields.renderTimeStamp.mSampleTime, 0.0);
        EXPECT_EQ (fields.renderTimeStamp.mFlags, 0u);
        EXPECT_FALSE (bool (fields.renderBlock));
    }
    EXPECT_TRUE (record.expired ());
}

// As with the unit without a tree, but here an observer is registered on the tree. If it or
// anything else owned the record, the weak pointer would not expire.
TEST (HostedUnitLoading, DestructionReleasesTheUnit)
{
    auto unit = std::make_unique<LoadedUnit> ();
    ASSERT_TRUE (unit->load.loaded ());
    std::weak_ptr<const HostedUnit::Record> record = HostedUnitTestAccess::record (unit->hostedUnit);
    auto probe = unit->registration.sharedProbe ();
    unit.reset ();
    EXPECT_EQ (probe->unitsDestroyed (), 1);
    EXPECT_TRUE (record.expired ());
}

// --- the time limit -------------------------------------------------------

constexpr int32_t kShortLimitMs = 300;
// Far beyond the latest moment at which the short wait may end (460 ms), so a timed-out test still
// has about 740 ms before the unit arrives.
constexpr auto kSlowLoad = 1200ms;
// The wait notices the deadline at the end of a 0.1 s slice; allow a little
// more for a busy machine.
constexpr auto kOneSlice = 100ms;
// Together the bounds accept a timed-out wait of 300 to 460 ms: the limit, one slice and this
// slack.
constexpr auto kSchedulingSlack = 60ms;

FakeUnitConfig slowUnit ()
{
    FakeUnitConfig config;
    config.loadDelay = kSlowLoad;
    return config;
}

// Clock cannot be deduced from a nested time_point, so it is steady_clock unless named. The cast
// cuts off fractions: 299.9 ms counts as 299 and would miss a lower bound of 300.
template <class Clock = std::chrono::steady_clock>
auto elapsedSince (typename Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now () - start);
}

TEST (HostedUnitTimeLimit, SlowLoadTimesOutWithinOneSlicePastTheLimit)
{
    FakeUnits::FakeUnitRegistration registration (slowUnit ());
    HostedUnit hostedUnit;
    const auto start = std::chrono::steady_clock::now ();
    const LoadResult load = loadFake (hostedUnit, registration.config (), kShortLimitMs);
    const auto waited = elapsedSince (start);
    EXPECT_EQ (load.status, LoadStatus::timedOut);
    EXPECT_EQ (load.message, "timed out waiting for AUv3 to load");
    EXPECT_GE (waited, std::chrono::milliseconds (kShortLimitMs));
    EXPECT_LE (waited, std::chrono::milliseconds (kShortLimitMs) + kOneSlice + kSchedulingSlack);
    EXPECT_EQ (HostedUnitTestAccess::record (hostedUnit)->audioUnit, nullptr);
}

// After the time limit the instantiation still runs to its end, and its result must be thrown away
// rather than stored in a record whose owner was already told that the load failed.
TEST (HostedUnitTimeLimit, LateUnitIsDroppedAndNeverAttached)
{
    FakeUnits::FakeUnitRegistration registration (slowUnit ());
    HostedUnit hostedUnit;
    ASSERT_EQ (loadFake (hostedUnit, registration.config (), kShortLimitMs).status, LoadStatus::timedOut);

    FakeUnits::FakeUnitProbe& probe = registration.probe ();
    // The order matters: until the instantiation has finished, the empty fields checked below
    // would prove nothing about a late arrival.
    ASSERT_TRUE (probe.waitForInstantiationsFinished (1, kCleanupTimeout));
    EXPECT_TRUE (probe.waitForUnitsDestroyed (1, kCleanupTimeout));
    EXPECT_EQ (probe.unitsCreated (), 1);
    EXPECT_EQ (HostedUnitTestAccess::record (hostedUnit)->audioUnit, nullptr);
    EXPECT_EQ (HostedUnitTestAccess::record (hostedUnit)->parameterTree, nullptr);
    EXPECT_EQ (HostedUnitTestAccess::record (hostedUnit)->observerToken, nullptr);
    // The HostedUnit stays usable after the timeout and answers like one that never loaded.
    EXPECT_TRUE (hostedUnit.listParameters ().empty ());
    EXPECT_FALSE (hostedUnit.allocateRenderResources (512, 2, 2, 48000.0));
}

TEST (HostedUnitTimeLimit, LateUnitArrivingAfterDestructionDoesNoHarm)
{
    FakeUnits::FakeUnitRegistration registration (slowUnit ());
    std::shared_ptr<FakeUnits::FakeUnitProbe> probe = registration.sharedProbe ();
    std::weak_ptr<const HostedUnit::Record> record;
    {
        HostedUnit hostedUnit;
        record = HostedUnitTestAccess::record (hostedUnit);
        // Fails the test from whatever thread calls it, so a late unit that got attached would be
        // noticed if it reported.
        hostedUnit.setParameterListener ([] (uint64_t, float) { ADD_FAILURE () << "a late unit reported"; });
        ASSERT_EQ (loadFake (hostedUnit, registration.config (), kShortLimitMs).status, LoadStatus::timedOut);
        // Confirms the order the test depends on: the HostedUnit is destroyed at the end of this
        // block while the instantiation is still pending.
        EXPECT_EQ (probe->instantiationsFinished (), 0);
    }
    // The HostedUnit is gone; the task still shares the record.
    ASSERT_TRUE (probe->waitForInstantiationsFinished (1, kCleanupTimeout));
    EXPECT_TRUE (probe->waitForUnitsDestroyed (1, kCleanupTimeout));
    // The unit's destruction may be counted slightly before the task lets go of its share of the
    // record, so the record's end is polled for instead of being checked once.
    const auto start = std::chrono::steady_clock::now ();
    while (!record.expired () && elapsedSince (start) < kCleanupTimeout)
        std::this_thread::sleep_for (1ms);
    EXPECT_TRUE (record.expired ());
}

// A load that finishes in time ends the wait as it arrives, on the main
// thread (whose run loop turn must be woken) as on any other (whose sleep
// must be): not at the end of the slice in which it arrived.
enum class WaitingThread
{
    main,
    other
};

class HostedUnitWaitEnd : public testing::TestWithParam<WaitingThread>
{
};

TEST_P (HostedUnitWaitEnd, LoadThatFinishesInTimeEndsTheWaitAsItArrives)
{
    // Falls in the middle of the second 100 ms slice. A wait that looked only at the end of a
    // slice would return at about 200 ms, past the 180 ms allowed here.
    constexpr auto kLoadTakes = 150ms;
    constexpr auto kNoticedWithin = 30ms;
    FakeUnitConfig config;
    config.loadDelay = kLoadTakes;
    FakeUnits::FakeUnitRegistration registration (config);
    LoadResult load;
    std::chrono::milliseconds waited {};
    // One body for both threads, so the two cases differ only in where the wait runs. It writes
    // load and waited by reference; the join below finishes those writes before they are read.
    const auto loadInTime = [&] {
        HostedUnit hostedUnit;
        const auto start = std::chrono::steady_clock::now ();
        load = loadFake (hostedUnit, registration.config (), 2000);
        waited = elapsedSince (start);
    };
    if (GetParam () == WaitingThread::main)
        loadInTime ();
    else
        std::thread (loadInTime).join ();
    EXPECT_EQ (load.status, LoadStatus::loaded);
    EXPECT_EQ (load.message, "");
    EXPECT_GE (waited.count (), kLoadTakes.count ());
    EXPECT_LT (waited.count (), (kLoadTakes + kNoticedWithin).count ())
        << "the wait (ms) did not end when the unit arrived";
}

INSTANTIATE_TEST_SUITE_P (Threads, HostedUnitWaitEnd, testing::Values (WaitingThread::main, WaitingThread::other),
                          [] (const testing::TestParamInfo<WaitingThread>& thread) {
                              // Gives the cases readable names in place of indices. Such names
                              // must be unique and made of letters, digits or underscores.
                              return thread.param == WaitingThread::main ? "MainThread" : "OtherThread";
                          });

TEST (HostedUnitTimeLimit, MainQueueRunsWhileTheMainThreadWaits)
{
    FakeUnits::FakeUnitRegistration registration (slowUnit ());
    std::atomic<bool> ran {false};
    std::thread poster ([&] { platform::dispatch_async (platform::dispatch_get_main_queue (), [&] { ran = true; }); });
    // Joined first, so the block is already queued when the load starts. From then on the main
    // thread does nothing but wait, so the flag can be set only if that wait turns the main run
    // loop; plain sleeping would leave it false.
    poster.join ();
    HostedUnit hostedUnit;
    EXPECT_EQ (loadFake (hostedUnit, registration.config (), kShortLimitMs).status, LoadStatus::timedOut);
    EXPECT_TRUE (ran);
}

TEST (HostedUnitTimeLimit, WaitWorksOnAThreadOtherThanMain)
{
    FakeUnitConfig config;
    // Shorter than one slice, and run under the generous default limit, so only the result matters
    // here and not the timing.
    config.loadDelay = 50ms;
    FakeUnits::FakeUnitRegistration registration (config);
    LoadResult load;
    std::thread creator ([&] {
        HostedUnit hostedUnit;
        load = loadFake (hostedUnit, registration.config ());
    });
    creator.join ();
    EXPECT_EQ (load.status, LoadStatus::loaded);
    EXPECT_EQ (load.message, "");
}

// A background thread's run loop has nothing to wait on and returns from
// each turn at once; the wait must sleep out its slices instead of turning
// it again and again, and still notice the unit as soon as it is there.
TEST (HostedUnitTimeLimit, TwoSecondWaitOnAThreadOtherThanMainCostsLittleCpuTime)
{
    constexpr auto kLoadTakes = 2000ms;
    FakeUnitConfig config;
    config.loadDelay = kLoadTakes;
    FakeUnits::FakeUnitRegistration registration (config);
    bool loaded = false;
    TestSupport::WaitCost cost;
    std::thread creator ([&] {
        HostedUnit hostedUnit;
        // Only the load is measured; creating and destroying the HostedUnit stay outside the
        // figures.
        cost = TestSupport::measureWait ([&] { loaded = loadFake (hostedUnit, registration.config ()).loaded (); });
    });
    creator.join ();
    EXPECT_TRUE (loaded);
    // Shows that the wait really lasted as long as the load. A load that came back early would
    // make the CPU share below meaningless.
    EXPECT_GE (cost.wallSeconds, 2.0);
    EXPECT_LT (cost.wallSeconds, 2.0 + 0.05) << "the wait did not end when the unit arrived";
    // Relative to the measured time, so a longer wait is allowed proportionally more. A loop that
    // never slept would use about as much CPU time as wall time.
    EXPECT_LT (cost.cpuSeconds, TestSupport::kMostCpuShareOfASleepingWait * cost.wallSeconds)
        << "the wait spun: " << cost.cpuSeconds << " s of CPU time in " << cost.wallSeconds << " s";
}

} // namespace
} // namespace Pelmora::HostedUnitTests
