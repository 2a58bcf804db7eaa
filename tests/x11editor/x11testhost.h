// What a Linux host gives an editor, for the tests that run under a virtual
// X server: a top-level window of the host's own connection, and a plug
// frame that offers a Steinberg::Linux::IRunLoop which the test turns on its
// main thread (watching the descriptors, firing the timers).
#pragma once

#include "base/source/fobject.h"
#include "pluginterfaces/gui/iplugview.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

namespace Pelmora::Test {

class TestRunLoopFrame : public Steinberg::FObject, public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    //--- IPlugFrame ---
    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
    //--- Linux::IRunLoop ---
    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    // Turns the loop for this long: handlers of readable descriptors and
    // timers that are due are called.
    void turnFor (std::chrono::milliseconds duration);
    size_t handlerCount () const { return eventHandlers.size (); }
    size_t timerCount () const { return timers.size (); }

    OBJ_METHODS (TestRunLoopFrame, FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE (Steinberg::IPlugFrame)
    DEF_INTERFACE (Steinberg::Linux::IRunLoop)
    END_DEFINE_INTERFACES (FObject)
    REFCOUNT_METHODS (FObject)

private:
    struct Timer
    {
        Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
    };
    std::vector<std::pair<int, Steinberg::IPtr<Steinberg::Linux::IEventHandler>>> eventHandlers;
    std::vector<Timer> timers;
};

// The host's side of the display: its connection and its window.
class X11HostWindow
{
public:
    X11HostWindow (int width, int height);
    ~X11HostWindow ();
    bool isOpen () const { return connection != nullptr; }
    // Destroys the window (and with it what the editor put inside), as a
    // host that closes its window before it calls removed.
    void destroy ();
    xcb_window_t id () const { return window; }
    // The host window's children (the windows the editor put in it).
    std::vector<xcb_window_t> children () const;
    // Any window's children, and where it lies in its parent.
    std::vector<xcb_window_t> childrenOf (xcb_window_t parent) const;
    struct Geometry
    {
        int x {-1};
        int y {-1};
        int width {0};
        int height {0};
    };
    Geometry geometryOf (xcb_window_t child) const;
    // The window's pixels as 0xRRGGBB, row by row (empty when unreadable).
    std::vector<uint32_t> pixels () const;
    int width () const { return windowWidth; }
    int height () const { return windowHeight; }
    // Synthetic mouse input through XTest, in the window's coordinates.
    void pressAt (int x, int y);
    void dragTo (int x, int y);
    void releaseAt (int x, int y);

private:
    void fakeInput (uint8_t type, uint8_t detail, int x, int y);

    xcb_connection_t* connection {nullptr};
    xcb_window_t window {0};
    int windowWidth;
    int windowHeight;
};

} // namespace Pelmora::Test
