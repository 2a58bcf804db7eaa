// The HostedUnit's life: its state record, the parameter listener, the
// observer that feeds it, and the teardown order.
#include "hostedunit.h"

#include "hostedunitstate.h"
#include "parameterobserver.h"

#include <utility>

namespace Pelmora {

HostedUnit::HostedUnit () : state (std::make_shared<State> ()) {}

HostedUnit::~HostedUnit ()
{
    // The observer is removed first; a call of it that the platform still
    // makes finds the listener gone (cleared under listenerMutex below), or
    // the record gone, and does nothing.
    if (state->parameterTree && state->observerToken)
        state->parameterTree->removeParameterObserver (state->observerToken);

    // Released here, in reverse order of acquisition, even when a pending
    // view request still shares the record: such a request only ever
    // touches viewController, and letting go of the unit also frees a
    // handler the unit may be keeping.
    state->scheduleMIDIEventBlock.reset ();
    state->scheduleParameterBlock.reset ();
    state->renderBlock.reset ();
    {
        std::lock_guard<std::mutex> lock (state->listenerMutex);
        state->parameterListener = nullptr;
    }
    state->viewController.store (nullptr);
    state->parameterTree.reset ();
    state->audioUnit.reset ();
    state.reset ();
}

void HostedUnit::setParameterListener (ParameterListener listener)
{
    std::lock_guard<std::mutex> lock (state->listenerMutex);
    ParameterListener previous = std::exchange (state->parameterListener, std::move (listener));
    // Released while the mutex is held, so it never goes while it runs.
    previous = nullptr;
}

platform::AUParameterObserver makeParameterObserver (const std::weak_ptr<HostedUnit::State>& weakRecord)
{
    return [weakRecord] (platform::AUParameterAddress address, platform::AUValue value) {
        const std::shared_ptr<HostedUnit::State> record = weakRecord.lock ();
        if (!record)
            return;
        std::lock_guard<std::mutex> lock (record->listenerMutex);
        if (record->parameterListener)
            record->parameterListener (address, value);
    };
}

} // namespace Pelmora
