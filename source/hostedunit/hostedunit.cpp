// The HostedUnit's life: its record, the parameter listener, the
// observer that feeds it, and the teardown order.
#include "hostedunit.h"

#include "hostedunitrecord.h"
#include "parameterobserver.h"

#include <utility>

namespace Pelmora {

HostedUnit::HostedUnit () : sharedRecord (std::make_shared<Record> ()) {}

HostedUnit::~HostedUnit ()
{
    // The observer is removed first; a call of it that the platform still
    // makes finds the listener gone (cleared under listenerMutex below), or
    // the record gone, and does nothing.
    if (sharedRecord->parameterTree && sharedRecord->observerToken)
        sharedRecord->parameterTree->removeParameterObserver (sharedRecord->observerToken);

    // Released here, in reverse order of acquisition, even when a pending
    // view request still shares the record: such a request only ever
    // touches viewController, and letting go of the unit also frees a
    // handler the unit may be keeping.
    sharedRecord->scheduleMIDIEventBlock.reset ();
    sharedRecord->scheduleParameterBlock.reset ();
    sharedRecord->renderBlock.reset ();
    {
        std::lock_guard<std::mutex> lock (sharedRecord->listenerMutex);
        sharedRecord->parameterListener = nullptr;
    }
    sharedRecord->keepViewController (nullptr);
    sharedRecord->parameterTree.reset ();
    sharedRecord->audioUnit.reset ();
    sharedRecord.reset ();
}

void HostedUnit::setParameterListener (ParameterListener listener)
{
    std::lock_guard<std::mutex> lock (sharedRecord->listenerMutex);
    ParameterListener previous = std::exchange (sharedRecord->parameterListener, std::move (listener));
    // Released while the mutex is held, so it never goes while it runs.
    previous = nullptr;
}

platform::AUParameterObserver makeParameterObserver (const std::weak_ptr<HostedUnit::Record>& weakRecord)
{
    return [weakRecord] (platform::AUParameterAddress address, platform::AUValue value) {
        const std::shared_ptr<HostedUnit::Record> record = weakRecord.lock ();
        if (!record)
            return;
        std::lock_guard<std::mutex> lock (record->listenerMutex);
        if (record->parameterListener)
            record->parameterListener (address, value);
    };
}

} // namespace Pelmora
