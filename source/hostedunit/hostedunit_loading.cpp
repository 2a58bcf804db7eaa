// Loading the unit: the instantiation runs on the default global queue while
// the calling thread turns its run loop in 0.1 s slices, up to a deadline on
// the monotonic raw clock. A slice that the run loop leaves over is slept
// out on the handoff's wake-up (runloopwait.h), so the wait never spins.
//
// A task that is still running when the waiter gives up must neither touch a
// HostedUnit that may be gone nor race with its owner. So the task shares
// ownership of the state record (it never holds the HostedUnit), and the
// result is handed over through a claim that exactly one side wins: the task
// claims it before it writes anything into the record, the waiter claims it
// when it gives up. A task that finds the claim taken drops its unit, which
// never reaches the record.
#include "hostedunit.h"

#include "hostedunitstate.h"
#include "parameterobserver.h"
#include "runloopwait.h"

#include "platform/audiocomponent.h"
#include "platform/dispatch.h"
#include "platform/runloop.h"

#include <atomic>
#include <ctime>
#include <string>
#include <thread>

namespace Pelmora {
namespace {

constexpr const char* kUnknownInstantiationErrorMessage = "unknown error instantiating AUv3";
constexpr const char* kTooOldMessage = "too old Pelmora";
constexpr const char* kTimedOutMessage = "timed out waiting for AUv3 to load";

// Version 1.1.8 (major << 16 | minor << 8 | revision) and older are refused.
constexpr uint32_t kNewestRefusedVersion = 0x00010108;

constexpr int64_t kNanosecondsPerMillisecond = 1000000;

// What the loading task hands to the waiting thread.
class LoadHandoff
{
public:
    // The task calls this before it writes anything; false means the waiter
    // has given up and the task must drop what it has.
    bool claimForTask () { return claimFrom (kClaimedByTask); }
    // The waiter calls this when its time is up; false means the task has
    // claimed the handoff and is about to publish.
    bool abandon () { return claimFrom (kAbandoned); }

    // The loading completion: the result first, the done flag last.
    void complete (bool okValue, std::string text)
    {
        ok = okValue;
        message = std::move (text);
        done.store (true, std::memory_order_release);
        wakeUp.wake ();
    }

    bool isDone () const { return done.load (std::memory_order_acquire); }
    // One slice of the waiter's wait; it ends early once complete has run.
    void waitOneSlice () { wakeUp.waitOneSlice (); }
    // Only after isDone().
    bool result () const { return ok; }
    const std::string& resultMessage () const { return message; }

private:
    enum Claim : int { kOpen, kClaimedByTask, kAbandoned };

    bool claimFrom (Claim claimant)
    {
        int expected = kOpen;
        return claim.compare_exchange_strong (expected, claimant, std::memory_order_acq_rel);
    }

    std::atomic<int> claim {kOpen};
    bool ok {false};
    std::string message;
    std::atomic<bool> done {false};
    WaitWakeUp wakeUp;
};

// What instantiation gave: a usable unit with its tree, or why not.
struct Instantiation
{
    platform::StrongRef<platform::AUAudioUnit> unit;
    platform::StrongRef<platform::AUParameterTree> tree;
    std::string failure;
};

std::string describeError (const platform::NSError& error)
{
    // A description without a UTF-8 form (UTF8String null) says nothing either.
    platform::StrongRef<platform::NSString> description = error.localizedDescription ();
    const char* text = description ? description->UTF8String () : nullptr;
    return text ? text : kUnknownInstantiationErrorMessage;
}

// Everything that calls into the unit runs here, before the claim, so that
// a waiter whose time runs out never waits on the unit's code.
Instantiation instantiate (const platform::AudioComponentDescription& description)
{
    Instantiation result;
    try
    {
        platform::StrongRef<platform::NSError> error;
        platform::StrongRef<platform::AUAudioUnit> unit = platform::AUAudioUnit::initWithComponentDescription (
            description, platform::kAudioComponentInstantiation_LoadInProcess, &error);
        if (error)
            result.failure = describeError (*error); // a unit that came with it is dropped
        else if (!unit)
            result.failure = kUnknownInstantiationErrorMessage;
        else if (unit->componentVersion () <= kNewestRefusedVersion)
            result.failure = kTooOldMessage;
        else
        {
            result.tree = unit->parameterTree ();
            result.unit = std::move (unit);
        }
    }
    catch (...)
    {
        // A unit that throws while it is made counts as one that gave nothing.
        result = Instantiation {};
        result.failure = kUnknownInstantiationErrorMessage;
    }
    return result;
}

// Stores the unit and its tree and registers the observer; only the
// platform's own tree code runs here.
bool attach (const std::shared_ptr<HostedUnit::State>& record, Instantiation& loaded)
{
    try
    {
        platform::AUParameterObserverToken token = nullptr;
        if (loaded.tree)
            token = loaded.tree->tokenByAddingParameterObserver (makeParameterObserver (record));
        record->audioUnit = std::move (loaded.unit);
        record->parameterTree = std::move (loaded.tree);
        record->observerToken = token;
        return true;
    }
    catch (...)
    {
        return false;
    }
}

void runLoadingTask (const std::shared_ptr<HostedUnit::State>& record, LoadHandoff& handoff,
                     const platform::AudioComponentDescription& description)
{
    Instantiation loaded = instantiate (description);
    if (!handoff.claimForTask ())
        return; // too late: the unit is dropped here and never reaches the record
    if (!loaded.unit)
        handoff.complete (false, std::move (loaded.failure));
    else if (!attach (record, loaded))
        handoff.complete (false, kUnknownInstantiationErrorMessage);
    else
        handoff.complete (true, {});
}

int64_t monotonicNow ()
{
    return static_cast<int64_t> (platform::clock_gettime_nsec_np (CLOCK_MONOTONIC_RAW));
}

void waitForHandoff (LoadHandoff& handoff, int64_t deadline)
{
    while (monotonicNow () < deadline)
    {
        handoff.waitOneSlice ();
        if (handoff.isDone ())
            return;
    }
}

} // namespace

bool HostedUnit::loadUnit (uint32_t componentType, uint32_t componentSubType, uint32_t componentManufacturer,
                           int32_t timeoutMs, std::string& message)
{
    auto handoff = std::make_shared<LoadHandoff> ();
    const platform::AudioComponentDescription description {componentType, componentSubType,
                                                           componentManufacturer, 0, 0};
    std::shared_ptr<State> record = state;
    platform::dispatch_async (
        platform::dispatch_get_global_queue (platform::DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
        [record, handoff, description] () { runLoadingTask (record, *handoff, description); });

    const int64_t start = monotonicNow ();
    if (!handoff->isDone ())
        waitForHandoff (*handoff, start + int64_t (timeoutMs) * kNanosecondsPerMillisecond);

    if (!handoff->isDone () && handoff->abandon ())
    {
        message = kTimedOutMessage;
        return false;
    }
    // Done, or claimed by the task just as time ran out: it publishes after
    // a few stores, without calling into the unit again.
    while (!handoff->isDone ())
        std::this_thread::yield ();
    message = handoff->resultMessage ();
    return handoff->result ();
}

} // namespace Pelmora
