#include "editor/hostrunloopconnection.h"

#include "platform/hostrunloop.h"

#include <algorithm>

namespace Pelmora {

using namespace Steinberg;

HostRunLoopConnection::HostRunLoopConnection (IPtr<Linux::IRunLoop> hostRunLoop) : runLoop (std::move (hostRunLoop))
{
}

HostRunLoopConnection::~HostRunLoopConnection ()
{
    disconnect ();
}

IPtr<HostRunLoopConnection> HostRunLoopConnection::connect (IPlugFrame* plugFrame)
{
    if (!plugFrame)
        return nullptr;
    Linux::IRunLoop* runLoop = nullptr;
    if (plugFrame->queryInterface (Linux::IRunLoop::iid, reinterpret_cast<void**> (&runLoop)) != kResultOk ||
        !runLoop)
        return nullptr;
    auto connection = owned (new HostRunLoopConnection (owned (runLoop)));
    // The timer catches what no descriptor shows: events the display
    // connection has already read into its queue.
    connection->timerRegistered =
        runLoop->registerTimer (connection.get (), platform::kMainThreadEventIntervalMs) == kResultOk;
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
        if (std::find (watched.begin (), watched.end (), descriptor) != watched.end ())
            continue;
        if (runLoop->registerEventHandler (this, descriptor) == kResultOk)
            watched.push_back (descriptor);
    }
}

void HostRunLoopConnection::disconnect ()
{
    if (!runLoop)
        return;
    const IPtr<Linux::IRunLoop> loop = std::move (runLoop);
    runLoop = nullptr;
    if (!watched.empty ())
        loop->unregisterEventHandler (this);
    if (timerRegistered)
        loop->unregisterTimer (this);
    watched.clear ();
    timerRegistered = false;
}

void PLUGIN_API HostRunLoopConnection::onFDIsSet (Linux::FileDescriptor /*fd*/)
{
    platform::handleMainThreadEvents ();
}

void PLUGIN_API HostRunLoopConnection::onTimer ()
{
    platform::handleMainThreadEvents ();
}

} // namespace Pelmora
