// The unit's parameter reports reaching the listener, from the unit's own
// threads, while the listener is installed, replaced and detached.
#include "loadedunit.h"
#include "parameterobserver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace Pelmora::HostedUnitTests {
namespace {

using namespace std::chrono_literals;

constexpr uint64_t kGainAddress = 1;
constexpr uint64_t kCutoffAddress = 2;

struct Report
{
    uint64_t address;
    float value;
    bool operator== (const Report& other) const { return address == other.address && value == other.value; }
};

// Collects what a listener was told, from any thread.
class ReportLog
{
public:
    ParameterListener listener ()
    {
        return [this] (uint64_t address, float value) {
            std::lock_guard<std::mutex> lock (mutex);
            reports.push_back ({address, value});
        };
    }
    std::vector<Report> taken () const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return reports;
    }

private:
    mutable std::mutex mutex;
    std::vector<Report> reports;
};

TEST (HostedUnitListener, ReportBeforeAnyListenerIsDropped)
{
    LoadedUnit unit;
    ASSERT_TRUE (unit.load.loaded ());
    unit.fake ()->reportFromOwnThread (kGainAddress, 0.125f);
    ReportLog log;
    unit.hostedUnit.setParameterListener (log.listener ());
    EXPECT_TRUE (log.taken ().empty ());
    unit.fake ()->reportFromOwnThread (kCutoffAddress, 440.f);
    EXPECT_EQ (log.taken (), (std::vector<Report> {{kCutoffAddress, 440.f}}));
}

TEST (HostedUnitListener, ListenerInstalledBeforeLoadingHearsTheUnitOnce)
{
    FakeUnits::FakeUnitRegistration registration;
    HostedUnit hostedUnit;
    ReportLog log;
    hostedUnit.setParameterListener (log.listener ());
    ASSERT_TRUE (loadFake (hostedUnit, registration.config ()).loaded ());
    auto* fake = dynamic_cast<FakeUnits::FakeUnit*> (HostedUnitTestAccess::record (hostedUnit)->audioUnit.get ());
    ASSERT_NE (fake, nullptr);
    fake->reportFromOwnThread (kGainAddress, 0.75f);
    // Exactly one report: one observer is registered.
    EXPECT_EQ (log.taken (), (std::vector<Report> {{kGainAddress, 0.75f}}));
}

TEST (HostedUnitListener, ReplacedListenerHearsNothingMore)
{
    LoadedUnit unit;
    ReportLog first;
    ReportLog second;
    unit.hostedUnit.setParameterListener (first.listener ());
    unit.fake ()->reportFromOwnThread (kGainAddress, 0.25f);
    unit.hostedUnit.setParameterListener (second.listener ());
    unit.fake ()->reportFromOwnThread (kGainAddress, 0.5f);
    unit.hostedUnit.setParameterListener (nullptr);
    unit.fake ()->reportFromOwnThread (kGainAddress, 0.75f);
    EXPECT_EQ (first.taken (), (std::vector<Report> {{kGainAddress, 0.25f}}));
    EXPECT_EQ (second.taken (), (std::vector<Report> {{kGainAddress, 0.5f}}));
}

TEST (HostedUnitListener, ReplacedListenerIsReleasedBySetParameterListener)
{
    LoadedUnit unit;
    auto owned = std::make_shared<int> (0);
    std::weak_ptr<int> watch = owned;
    unit.hostedUnit.setParameterListener ([owned] (uint64_t, float) {});
    owned.reset ();
    EXPECT_FALSE (watch.expired ());
    unit.hostedUnit.setParameterListener (nullptr);
    EXPECT_TRUE (watch.expired ());
}

// A listener that notes whether it ever ran after it was detached.
struct ListenerProbe
{
    std::atomic<int> calls {0};
    std::atomic<int> wrongCalls {0};
    std::atomic<bool> detached {false};
    std::atomic<bool> valuesOutOfRange {false};
};

struct GuardedListener
{
    std::shared_ptr<ListenerProbe> probe;

    void operator() (uint64_t address, float value) const
    {
        if (probe->detached)
            ++probe->wrongCalls;
        if (address != kGainAddress || value < 0.f || value > 1.f)
            probe->valuesOutOfRange = true;
        ++probe->calls;
    }
};

TEST (HostedUnitListener, InstallAndDetachWhileTheUnitReportsFromItsThread)
{
    LoadedUnit unit;
    ASSERT_TRUE (unit.load.loaded ());
    unit.fake ()->startReporting (kGainAddress);
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round)
    {
        auto probe = std::make_shared<ListenerProbe> ();
        unit.hostedUnit.setParameterListener (GuardedListener {probe});
        const auto start = std::chrono::steady_clock::now ();
        while (probe->calls == 0 && std::chrono::steady_clock::now () - start < 5s)
            std::this_thread::yield ();
        unit.hostedUnit.setParameterListener (nullptr);
        probe->detached = true;
        const int callsAtDetach = probe->calls;
        std::this_thread::sleep_for (1ms);
        EXPECT_GT (callsAtDetach, 0) << "round " << round;
        EXPECT_EQ (probe->calls, callsAtDetach) << "round " << round;
        EXPECT_EQ (probe->wrongCalls, 0) << "round " << round;
        EXPECT_FALSE (probe->valuesOutOfRange) << "round " << round;
    }
    unit.fake ()->stopReporting ();
    EXPECT_GT (unit.fake ()->reportsMade (), 0u);
}

TEST (HostedUnitListener, DestroyedHostedUnitIsNoLongerObserving)
{
    // The unit outlives the HostedUnit and goes on reporting: the observer
    // must have been removed, or it would reach the freed record. Nothing
    // here keeps the record's memory (not even a weak reference), so an
    // observer left registered touches freed memory, which AddressSanitizer
    // reports, and in any build a listener still reachable would count.
    auto unit = std::make_unique<LoadedUnit> ();
    ASSERT_TRUE (unit->load.loaded ());
    platform::StrongRef<FakeUnits::FakeUnit> fake = platform::StrongRef<FakeUnits::FakeUnit>::retain (unit->fake ());
    auto probe = std::make_shared<ListenerProbe> ();
    unit->hostedUnit.setParameterListener (GuardedListener {probe});
    fake->startReporting (kGainAddress);
    while (probe->calls == 0)
        std::this_thread::yield ();
    unit.reset ();
    const int callsAtDestruction = probe->calls;
    const uint64_t reportsAtDestruction = fake->reportsMade ();
    while (fake->reportsMade () < reportsAtDestruction + 20)
        std::this_thread::yield ();
    fake->stopReporting ();
    EXPECT_EQ (probe->calls, callsAtDestruction);
}

// The observer the HostedUnit registers asks nothing of the platform: a
// call that is running when the record's owner lets go keeps the record
// until it returns, and a call after the record is gone does nothing.
TEST (ParameterObserver, NeedsNoPromiseFromThePlatformAboutLateCalls)
{
    auto record = std::make_shared<HostedUnit::Record> ();
    std::atomic<int> calls {0};
    std::atomic<bool> inside {false};
    std::atomic<bool> release {false};
    record->parameterListener = [&] (uint64_t, float) {
        inside = true;
        while (!release)
            std::this_thread::sleep_for (1ms);
        ++calls;
    };
    const platform::AUParameterObserver observer = makeParameterObserver (record);

    std::thread unitThread ([&] () { observer (kGainAddress, 0.5f); });
    while (!inside)
        std::this_thread::sleep_for (1ms);
    const std::weak_ptr<HostedUnit::Record> watch = record;
    record.reset (); // the owner goes while the call runs
    EXPECT_FALSE (watch.expired ()) << "the running call lost its record";
    release = true;
    unitThread.join ();
    EXPECT_EQ (calls.load (), 1);
    EXPECT_TRUE (watch.expired ()) << "the observer keeps the record after its call";

    observer (kGainAddress, 0.25f); // after the record is gone
    EXPECT_EQ (calls.load (), 1);
}

} // namespace
} // namespace Pelmora::HostedUnitTests
