#include "editor/hostrunloopconnection.h"

#include "platform/hostrunloop.h"

#include <algorithm>

namespace Pelmora {

using namespace Steinberg;

namespace {

// The handler of one watched descriptor.
class DescriptorHandler : public FObject, public Linux::IEventHandler
{
public:
    void PLUGIN_API onFDIsSet (Linux::FileDescriptor /*fd*/) override { platform::handleMainThreadEvents (); }

    OBJ_METHODS (DescriptorHandler, FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE (Linux::IEventHandler)
    END_DEFINE_INTERFACES (FObject)
    REFCOUNT_METHODS (FObject)
};

} // namespace

HostRunLoopConnection::HostRunLoopConnection (const IPtr<Linux::IRunLoop>& hostRunLoop) : runLoop (hostRunLoop) {}

HostRunLoopConnection::~HostRunLoopConnection ()
{
    disconnect ();
}

IPtr<HostRunLoopConnection> HostRunLoopConnection::connect (IPlugFrame* plugFrame)
{
    if (!plugFrame)
        return nullptr;
    Linux::IRunLoop* runLoop = nullptr;
    if (plugFrame->queryInterface (Linux::IRunLoop::iid, reinterpret_cast<void**> (&runLoop)) != kResultOk || !runLoop)
        return nullptr;
    auto connection = owned (new HostRunLoopConnection (owned (runLoop)));
    // The timer catches what no descriptor shows: events the display
    // connection has already read into its queue.
    connection->timerRegistered = runLoop->registerTimer (connection.get (), platform::kMainThreadEventIntervalMs) ==
                                  kResultOk;
    connection->watchNewDescriptors ();
    if (connection->watched.empty () && !connection->timerRegistered)
        return nullptr; // nothing would ever run the main queue here
    return connection;
}

void HostRunLoopConnection::watchNewDescriptors ()
{
    if (!runLoop)
        return;
    for (const int descriptor : platform::mainThreadEventDescriptors ())
    {
        if (std::any_of (watched.begin (), watched.end (),
                         [descriptor] (const Watch& watch) { return watch.descriptor == descriptor; }))
            continue;
        auto handler = owned<Linux::IEventHandler> (new DescriptorHandler);
        if (runLoop->registerEventHandler (handler.get (), descriptor) == kResultOk)
            watched.push_back ({descriptor, handler});
    }
}

void HostRunLoopConnection::disconnect ()
{
    if (!runLoop)
        return;
    const IPtr<Linux::IRunLoop> loop = runLoop;
    runLoop = nullptr;
    for (const Watch& watch : watched)
        loop->unregisterEventHandler (watch.handler.get ());
    if (timerRegistered)
        loop->unregisterTimer (this);
    watched.clear ();
    timerRegistered = false;
}

void PLUGIN_API HostRunLoopConnection::onTimer ()
{
    platform::handleMainThreadEvents ();
}

} // namespace Pelmora
