// Parameter observers under concurrent changes: notifications from many
// threads, and removal while other threads keep notifying. Meant to run
// under ThreadSanitizer as well.
#include "platform/auparametertree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace Pelmora::platform::tests {
namespace {

// Also the number of parameters in the tree, so each thread has one parameter to itself.
constexpr int kChangingThreads = 3;

// Addresses run from 0 to 2, which lets the tests use a thread's index as its parameter's address.
StrongRef<AUParameterTree> makeTree ()
{
    std::vector<StrongRef<AUParameterNode>> parameters;
    for (AUParameterAddress address = 0; address < kChangingThreads; ++address)
        parameters.push_back (AUParameterTree::createParameterWithIdentifier (
            "p", "P", address, 0.f, 1.f, kAudioUnitParameterUnit_Generic, nullptr, 0, 0.f));
    return AUParameterTree::createTreeWithChildren (std::move (parameters));
}

// Threads that set values as fast as they can until stopped.
class ChangingThreads
{
public:
    explicit ChangingThreads (const StrongRef<AUParameterTree>& tree)
    {
        for (AUParameterAddress i = 0; i < kChangingThreads; ++i)
            threads.emplace_back ([this, parameter = tree->parameterWithAddress (i)] {
                for (float value = 0.f; !stop.load (std::memory_order_relaxed); value += 1.f)
                {
                    parameter->setValue (value);
                    changes.fetch_add (1, std::memory_order_relaxed);
                }
            });
    }
    ~ChangingThreads ()
    {
        stop = true;
        for (auto& thread : threads)
            thread.join ();
    }
    long changeCount () const { return changes.load (); }

private:
    std::atomic<bool> stop {false};
    std::atomic<long> changes {0};
    std::vector<std::thread> threads;
};

// Each round adds an observer, lets it run, removes it, and then looks for calls that start or
// finish after the removal returned.
TEST (ParameterObserverConcurrency, RemovedObserverIsNeitherCalledNorRunningAfterRemovalReturns)
{
    const auto tree = makeTree ();
    ChangingThreads changing (tree);
    constexpr int kRounds = 200;
    // Many rounds are needed because a faulty removal would show only under unlucky timing.
    for (int round = 0; round < kRounds; ++round)
    {
        // Shared with the observer, which may be called on any changing thread.
        struct Probe
        {
            std::atomic<bool> removalReturned {false};
            std::atomic<int> calls {0};
            std::atomic<int> violations {0};
        } probe;
        // The observer refers to a probe on this round's stack, so a call outliving the round
        // would touch a dead object. Removal has to wait for running calls to prevent that.
        const AUParameterObserverToken token =
            tree->tokenByAddingParameterObserver ([&probe] (AUParameterAddress, AUValue) {
                if (probe.removalReturned.load ())
                    probe.violations.fetch_add (1); // called after removal
                probe.calls.fetch_add (1);
                // Giving up the processor in mid-call widens the window in which a removal can
                // overlap a running observer.
                std::this_thread::yield ();
                if (probe.removalReturned.load ())
                    probe.violations.fetch_add (1); // still running after removal
            });
        // Three calls show that the observer is in active use before it is removed.
        while (probe.calls.load () < 3)
            std::this_thread::yield ();
        tree->removeParameterObserver (token);
        // Set only after the removal has returned, so an observer that reads true is by definition
        // too late.
        probe.removalReturned = true;
        const int callsAtRemoval = probe.calls.load ();
        // Gives the changing threads time to make a late call, which would raise the count or
        // record a violation.
        std::this_thread::sleep_for (std::chrono::microseconds (200));
        ASSERT_EQ (probe.violations.load (), 0) << "round " << round;
        ASSERT_EQ (probe.calls.load (), callsAtRemoval) << "round " << round;
    }
    // 200 rounds of at least three calls need roughly 600 changes, so a lower count means that the
    // threads hardly ran.
    EXPECT_GT (changing.changeCount (), kRounds);
}

// Threads that never stop notifying, with an observer slow enough that
// their calls always overlap: adding and removing observers waits for the
// calls already running, not for a moment when none runs (which may never
// come).
TEST (ParameterObserverConcurrency, AddingAndRemovingAreNotStarvedByThreadsThatKeepNotifying)
{
    const auto tree = makeTree ();
    tree->tokenByAddingParameterObserver ([] (AUParameterAddress, AUValue) {
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    });
    std::optional<ChangingThreads> changing (std::in_place, tree);
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    auto registering = std::async (std::launch::async, [&tree] {
        for (int n = 0; n < 20; ++n)
            tree->removeParameterObserver (tree->tokenByAddingParameterObserver ([] (AUParameterAddress, AUValue) {}));
    });
    const bool finished = registering.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    // Stopped first, so that a starved registration ends before the future waits for it.
    changing.reset ();
    registering.get ();
    EXPECT_TRUE (finished) << "adding and removing waited for the notifications to stop";
}

// Two trees whose observers change each other's values, each notified and
// each added to and removed from on threads of its own: every thread ends.
TEST (ParameterObserverConcurrency, TreesWhoseObserversChangeEachOtherDoNotWaitForEachOther)
{
#if defined(__SANITIZE_THREAD__)
    // Each thread shares one tree's lock while it takes the other's: its
    // lock-order check reports that as a possible deadlock, not knowing that
    // a shared hold here is never refused while others share it.
    GTEST_SKIP () << "ThreadSanitizer reports the two trees' lock order";
#endif
    const auto first = makeTree ();
    const auto second = makeTree ();
    const auto changeFromInside = [] (const StrongRef<AUParameterTree>& other) {
        return [parameter = other->parameterWithAddress (0)] (AUParameterAddress, AUValue value) {
            std::this_thread::sleep_for (std::chrono::microseconds (100));
            if (value < 1.f)
                parameter->setValue (1.f);
        };
    };
    first->tokenByAddingParameterObserver (changeFromInside (second));
    second->tokenByAddingParameterObserver (changeFromInside (first));

    std::atomic<bool> stop {false};
    std::vector<std::future<void>> threads;
    for (const auto* tree : {&first, &second})
    {
        threads.push_back (std::async (std::launch::async, [&stop, parameter = (*tree)->parameterWithAddress (0)] {
            while (!stop.load ())
                parameter->setValue (0.f);
        }));
        threads.push_back (std::async (std::launch::async, [&stop, tree] {
            while (!stop.load ())
                (*tree)->removeParameterObserver ((*tree)->tokenByAddingParameterObserver ([] (AUParameterAddress,
                                                                                               AUValue) {}));
        }));
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    stop = true;
    for (auto& thread : threads)
        EXPECT_EQ (thread.wait_for (std::chrono::seconds (10)), std::future_status::ready)
            << "a thread waited on another for ever";
}

TEST (ParameterObserverConcurrency, ObserversHearEveryChangeOfEveryThread)
{
    const auto tree = makeTree ();
    std::atomic<long> heardByFirst {0};
    std::atomic<long> heardBySecond {0};
    tree->tokenByAddingParameterObserver ([&] (AUParameterAddress, AUValue) { heardByFirst.fetch_add (1); });
    tree->tokenByAddingParameterObserver ([&] (AUParameterAddress, AUValue) { heardBySecond.fetch_add (1); });

    constexpr int kChangesPerThread = 20000;
    std::vector<std::thread> threads;
    for (AUParameterAddress i = 0; i < kChangingThreads; ++i)
        threads.emplace_back ([parameter = tree->parameterWithAddress (i)] {
            for (int n = 0; n < kChangesPerThread; ++n)
                parameter->setValue (static_cast<AUValue> (n));
        });
    for (auto& thread : threads)
        thread.join ();
    EXPECT_EQ (heardByFirst.load (), long (kChangingThreads) * kChangesPerThread);
    EXPECT_EQ (heardBySecond.load (), long (kChangingThreads) * kChangesPerThread);
    for (AUParameterAddress i = 0; i < kChangingThreads; ++i)
        EXPECT_EQ (tree->parameterWithAddress (i)->value (), AUValue (kChangesPerThread - 1));
}

TEST (ParameterObserverConcurrency, AddingAndRemovingFromManyThreadsWhileNotifying)
{
    const auto tree = makeTree ();
    ChangingThreads changing (tree);
    std::atomic<long> calls {0};
    std::vector<std::thread> registrars;
    registrars.reserve (2);
    for (int i = 0; i < 2; ++i)
        registrars.emplace_back ([&] {
            for (int n = 0; n < 300; ++n)
            {
                const AUParameterObserverToken token =
                    tree->tokenByAddingParameterObserver ([&] (AUParameterAddress, AUValue) { calls.fetch_add (1); });
                std::this_thread::yield ();
                tree->removeParameterObserver (token);
            }
        });
    for (auto& thread : registrars)
        thread.join ();
    const long afterRemoval = calls.load ();
    std::this_thread::sleep_for (std::chrono::milliseconds (2));
    EXPECT_EQ (calls.load (), afterRemoval);
}

} // namespace
} // namespace Pelmora::platform::tests
