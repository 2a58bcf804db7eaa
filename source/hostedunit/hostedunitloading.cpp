// Loading the unit: the instantiation runs on the default global queue while
// the calling thread waits for it, turning its run loop, up to a deadline
// (handoff.h).
//
// A task that is still running when the waiter gives up must neither touch a
// HostedUnit that may be gone nor race with its owner. So the task shares
// ownership of the record (it never holds the HostedUnit), and the
// result is handed over through the handoff's claim: the task claims it
// before it writes anything into the record, the waiter abandons it when it
// gives up. A task that finds the claim taken drops its unit, which never
// reaches the record.
#include "hostedunit.h"

#include "errordescription.h"
#include "handoff.h"
#include "hostedunitrecord.h"
#include "parameterobserver.h"

#include "platform/audiocomponent.h"
#include "platform/dispatch.h"

#include <string>
#include <utility>

namespace Pelmora {
namespace {

constexpr const char* kUnknownInstantiationErrorMessage = "unknown error instantiating AUv3";
constexpr const char* kTooOldMessage = "too old Pelmora";
constexpr const char* kTimedOutMessage = "timed out waiting for AUv3 to load";

// Version 1.1.8 (major << 16 | minor << 8 | revision) and older are refused.
constexpr uint32_t kNewestRefusedVersion = 0x00010108;

// What the loading task hands to the waiting thread, behind the handoff's
// claim; read only once the handoff is done.
struct PendingLoad
{
    Handoff handoff;
    LoadResult result;

    // After a successful claim: the result first, the done flag last.
    void complete (LoadResult loadResult)
    {
        result = std::move (loadResult);
        handoff.finish ();
    }
};

// What instantiation gave: a usable unit with its tree, or why not.
struct Instantiation
{
    platform::StrongRef<platform::AUAudioUnit> unit;
    platform::StrongRef<platform::AUParameterTree> tree;
    LoadResult failure;
};

LoadResult failed (LoadStatus status, std::string message)
{
    return LoadResult {status, std::move (message)};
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
        if (error) // a unit that came with it is dropped
            result.failure = failed (LoadStatus::instantiationFailed,
                                     describeError (error.get (), kUnknownInstantiationErrorMessage));
        else if (!unit)
            result.failure = failed (LoadStatus::instantiationFailed, kUnknownInstantiationErrorMessage);
        else if (unit->componentVersion () <= kNewestRefusedVersion)
            result.failure = failed (LoadStatus::tooOld, kTooOldMessage);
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
        result.failure = failed (LoadStatus::instantiationFailed, kUnknownInstantiationErrorMessage);
    }
    return result;
}

// Stores the unit and its tree and registers the observer; only the
// platform's own tree code runs here.
bool attach (const std::shared_ptr<HostedUnit::Record>& record, Instantiation& loaded)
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

// The task lets go of the record before it publishes the result: the waiter
// returns as soon as it is published, and its owner may destroy the
// HostedUnit at once, which must then free the record.
void runLoadingTask (std::shared_ptr<HostedUnit::Record> record, PendingLoad& load,
                     const platform::AudioComponentDescription& description)
{
    Instantiation loaded = instantiate (description);
    if (!load.handoff.claim ())
        return; // too late: the unit is dropped here and never reaches the record
    const bool instantiated = bool (loaded.unit);
    const bool attached = instantiated && attach (record, loaded);
    record.reset ();
    if (!instantiated)
        load.complete (std::move (loaded.failure));
    else if (!attached)
        load.complete (failed (LoadStatus::instantiationFailed, kUnknownInstantiationErrorMessage));
    else
        load.complete (LoadResult {LoadStatus::loaded, {}});
}

} // namespace

LoadResult HostedUnit::loadUnit (uint32_t componentType, uint32_t componentSubType, uint32_t componentManufacturer,
                                 int32_t timeoutMs)
{
    auto load = std::make_shared<PendingLoad> ();
    const platform::AudioComponentDescription description {componentType, componentSubType, componentManufacturer, 0,
                                                           0};
    std::shared_ptr<Record> record = sharedRecord;
    platform::dispatch_async (platform::dispatch_get_global_queue (platform::DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                              [record = std::move (record), load, description] () mutable {
                                  runLoadingTask (std::move (record), *load, description);
                              });

    if (!load->handoff.wait (timeoutMs))
        return failed (LoadStatus::timedOut, kTimedOutMessage);
    return load->result;
}

} // namespace Pelmora
