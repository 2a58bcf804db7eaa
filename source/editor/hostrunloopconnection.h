// The main thread's work on a Linux host's UI thread: while the editor is
// attached to an X11 window, this handler is registered with the host's
// Steinberg::Linux::IRunLoop, for every descriptor the platform asks to be
// watched (the main queue's wake-up, the display connection) and a timer,
// and each call of the host runs platform::handleMainThreadEvents. It is
// unregistered when released by the editor (on removed).
#pragma once

#include "base/source/fobject.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <vector>

namespace Pelmora {

class HostRunLoopConnection : public Steinberg::FObject,
                              public Steinberg::Linux::IEventHandler,
                              public Steinberg::Linux::ITimerHandler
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

    //--- Linux::IEventHandler, Linux::ITimerHandler ---
    void PLUGIN_API onFDIsSet (Steinberg::Linux::FileDescriptor fd) override;
    void PLUGIN_API onTimer () override;

    OBJ_METHODS (HostRunLoopConnection, FObject)
    DEFINE_INTERFACES
        DEF_INTERFACE (Steinberg::Linux::IEventHandler)
        DEF_INTERFACE (Steinberg::Linux::ITimerHandler)
    END_DEFINE_INTERFACES (FObject)
    REFCOUNT_METHODS (FObject)

private:
    explicit HostRunLoopConnection (Steinberg::IPtr<Steinberg::Linux::IRunLoop> runLoop);
    ~HostRunLoopConnection () override;

    Steinberg::IPtr<Steinberg::Linux::IRunLoop> runLoop;
    std::vector<int> watched;
    bool timerRegistered {false};
};

} // namespace Pelmora
