// The main thread's work on a Linux host's UI thread: while the editor is
// attached to an X11 window, handlers are registered with the host's
// Steinberg::Linux::IRunLoop, one event handler per descriptor the platform
// asks to be watched (the main queue's wake-up, the display connection) and
// this object as a timer, and each call of the host runs
// platform::handleMainThreadEvents. Everything is unregistered on
// disconnect (the editor's removed). One handler per descriptor, because
// hosts differ in what unregistering a handler of several descriptors
// removes (the SDK's editor host removes one descriptor per call), and a
// handler left registered would be called after the module has gone.
#pragma once

#include "base/source/fobject.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Pelmora {

class HostRunLoopConnection : public Steinberg::FObject, public Steinberg::Linux::ITimerHandler
{
public:
    // Registered with the run loop the plug frame offers; null when the
    // frame is null or offers none, or the run loop refuses the handler.
    static Steinberg::IPtr<HostRunLoopConnection> connect (Steinberg::IPlugFrame* plugFrame);
    // Watches descriptors the platform added since (the display's, once a
    // view needed it).
    void watchNewDescriptors ();
    // Unregisters from the host's run loop; the host drops its references.
    void disconnect ();

    //--- Linux::ITimerHandler ---
    void PLUGIN_API onTimer () override;

    OBJ_METHODS (HostRunLoopConnection, FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE (Steinberg::Linux::ITimerHandler)
    END_DEFINE_INTERFACES (FObject)
    REFCOUNT_METHODS (FObject)

private:
    explicit HostRunLoopConnection (const Steinberg::IPtr<Steinberg::Linux::IRunLoop>& hostRunLoop);
    ~HostRunLoopConnection () override;

    Steinberg::IPtr<Steinberg::Linux::IRunLoop> runLoop;
    struct Watch
    {
        int descriptor;
        Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
    };
    std::vector<Watch> watched;
    bool timerRegistered {false};
    // Whether a call of the host's on a thread that is not the main thread
    // has been reported; shared with the descriptors' handlers.
    std::shared_ptr<std::atomic<bool>> offThreadReported {std::make_shared<std::atomic<bool>> (false)};
};

} // namespace Pelmora
