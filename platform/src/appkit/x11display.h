// The display connection behind the views that native windows back: one
// xcb connection per process, opened when a view first needs it and kept to
// the end (like the main run loop). It makes, moves and destroys the views'
// windows, paints them through cairo and hands the window system's events
// to the views. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

typedef struct _cairo cairo_t;
struct xcb_connection_t;

namespace Pelmora::platform {

class NSView;

namespace x11 {

using WindowID = uint32_t;

struct WindowRect
{
    int x {0};
    int y {0};
    int width {1};
    int height {1};
};

class Display
{
public:
    // The connection, opened on the first call that finds a server; null
    // while none can be reached.
    static Display* shared ();
    // The connection if it is open, without trying to open it.
    static Display* sharedIfOpen ();

    int descriptor () const;
    // The size of an existing window; false when there is no such window.
    bool windowSize (WindowID window, int& width, int& height) const;
    // A mapped child window of the parent, in the parent's depth and
    // visual, whose events go to the view. A window embedded straight into
    // someone else's (embedded) says so by the XEmbed property, which hosts
    // that speak XEmbed look for when it appears.
    WindowID createWindow (WindowID parent, const WindowRect& rect, NSView* view, bool embedded);
    void placeWindow (WindowID window, const WindowRect& rect);
    // Unmaps and destroys one of our windows; its events go nowhere after.
    void destroyWindow (WindowID window);
    // Draws the window's content: draw paints into a cairo context of the
    // window's size, off screen, and the result is shown at once.
    void paint (WindowID window, int width, int height, const std::function<void (cairo_t*)>& draw);
    // Hands every waiting event to its view.
    void processEvents ();
    void flush ();

private:
    explicit Display (xcb_connection_t* connection);
    void dispatchEvent (void* event);

    xcb_connection_t* connection;
    uint32_t xembedInfoAtom {0};
    std::unordered_map<WindowID, NSView*> views;
    // The window that received the first button's press, until its release.
    WindowID mouseWindow {0};
};

} // namespace x11
} // namespace Pelmora::platform
