/*
 * Passes preset changes to the parameter tree from a worker thread that sleeps on a request
 * signal. Each wake-up walks the global parameters and reports them one by one. The destructor
 * wakes the loop through the same signal, with a flag that tells stopping from reporting.
 */
#include "presetreporter.h"

#include "engine/parametertable.h"

#include "platform/dispatch.h"

#include <atomic>

namespace Pelmora::reference {

using namespace platform;

struct PresetReporter::Shared
{
    StrongRef<AUParameterTree> tree;
    std::shared_ptr<UnitParameters> parameters;
    std::atomic<bool> stopping {false};
};

PresetReporter::PresetReporter (StrongRef<AUParameterTree> tree, std::shared_ptr<UnitParameters> parameters)
: shared (std::make_shared<Shared> ())
{
    shared->tree = std::move (tree);
    shared->parameters = std::move (parameters);
    // Started last, since run reads parameters at once; std::thread copies the shared_ptr, giving
    // the thread its own reference.
    thread = std::thread (&PresetReporter::run, shared);
}

PresetReporter::~PresetReporter ()
{
    shared->stopping.store (true, std::memory_order_release);
    // Posted after the flag, so the woken thread finds it set.
    shared->parameters->reportRequests ().post ();
    if (thread.get_id () != std::this_thread::get_id ())
    {
        thread.join ();
        return;
    }
    // Destroyed from inside a report: the thread ends when this call has
    // returned to it, so another thread joins it.
    auto ending = std::make_shared<std::thread> (std::move (thread));
    // The captured shared_ptr keeps the std::thread object alive until joined; destroying it while
    // joinable would call std::terminate.
    dispatch_async (dispatch_get_global_queue (DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [ending] { ending->join (); });
}

void PresetReporter::run (const std::shared_ptr<Shared>& shared)
{
    UnitParameters& parameters = *shared->parameters;
    for (;;)
    {
        parameters.reportRequests ().wait ();
        if (shared->stopping.load (std::memory_order_acquire))
            return;
        // Drained before reporting, so a request arriving during the pass brings another.
        parameters.reportRequests ().drain ();
        try
        {
            parameters.takeRenderPresetName ();
            for (const ParameterDescriptor& descriptor : globalParameters ())
            {
                // Checked per parameter, as an observer may have destroyed the reporter during the
                // previous report.
                if (shared->stopping.load (std::memory_order_acquire))
                    return;
                if (descriptor.address == kPreset)
                    continue;
                if (AUParameter* parameter = shared->tree->parameterWithAddress (descriptor.address))
                    parameters.report (*parameter);
            }
        }
        catch (...)
        {
            // An observer that throws loses this report; the thread carries on.
        }
    }
}

} // namespace Pelmora::reference
