#include "editor/hostrunloopconnection.h"

#include "common/hostmisbehaviour.h"
#include "platform/hostrunloop.h"
#include "platform/runloop.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace Pelmora {

using namespace Steinberg;

namespace {

// One call of the host's run loop. The view's work belongs to the main
// thread, the one that attached the view; a host that calls its handlers
// on another thread (Carla calls them from a worker thread of its own) gets
// nothing done there, as the view's window and its work may be in use on
// the main thread at that moment, and the view stops drawing and taking
// input. That is said once per attach, not left to show as a frozen view.
void serveHostCall (std::atomic<bool>& offThreadReported)
{
    if (!platform::NSThread::isMainThread ())
    {
        if (!offThreadReported.exchange (true, std::memory_order_relaxed))
            reportHostMisbehaviour ("Linux::IRunLoop handler called on a thread other than the one that attached the "
                                    "view (the view's work cannot run there: it stops drawing)");
        return;
    }
    platform::handleMainThreadEvents ();
}

// The handler of one watched descriptor.
class DescriptorHandler : public FObject, public Linux::IEventHandler
{
public:
    explicit DescriptorHandler (std::shared_ptr<std::atomic<bool>> reported)
    : offThreadReported (std::move (reported))
    {
    }
    void PLUGIN_API onFDIsSet (Linux::FileDescriptor /*fd*/) override { serveHostCall (*offThreadReported); }

    OBJ_METHODS (DescriptorHandler, FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE (Linux::IEventHandler)
    END_DEFINE_INTERFACES (FObject)
    REFCOUNT_METHODS (FObject)

private:
    const std::shared_ptr<std::atomic<bool>> offThreadReported;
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
    // queryInterface has already added a reference, so owned adopts it instead of adding another.
    auto connection = owned (new HostRunLoopConnection (owned (runLoop)));
    // The timer catches what no descriptor shows: events the display
    // connection has already read into its queue.
    connection->timerRegistered = runLoop->registerTimer (connection.get (), platform::kMainThreadEventIntervalMs) ==
                                  kResultOk;
    connection->watchNewDescriptors ();
    // One working source is enough.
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
        auto handler = owned<Linux::IEventHandler> (new DescriptorHandler (offThreadReported));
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
    serveHostCall (*offThreadReported);
}

} // namespace Pelmora
