/*
 * Plays the host for an editor: the frame keeps the handlers and timers registered with it and
 * calls them only from turnFor, on the calling thread, while the window class talks to the X
 * server over a connection of its own. Nothing is dispatched between calls to turnFor, so a test
 * that injects input has to turn the loop before a registered handler can see it. Creating,
 * destroying and injecting end in a round trip, so the server has handled the requests when the
 * method returns.
 */
#include "x11testhost.h"

#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <poll.h>

namespace Pelmora::Test {

using namespace Steinberg;

tresult PLUGIN_API TestRunLoopFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    // Grants the request by telling the view its new size at once; no host window is resized, and
    // the view's own result is returned.
    return view && newSize ? view->onSize (newSize) : kInvalidArgument;
}

tresult PLUGIN_API TestRunLoopFrame::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (!handler)
        return kInvalidArgument;
    // The IPtr takes a reference, so the handler lives at least as long as its entry. One handler
    // may have several entries, one per descriptor.
    eventHandlers.emplace_back (fd, IPtr<Linux::IEventHandler> (handler));
    return kResultOk;
}

tresult PLUGIN_API TestRunLoopFrame::unregisterEventHandler (Linux::IEventHandler* handler)
{
    // One descriptor per call, as the SDK's editor host does it: a handler
    // of several descriptors stays registered for the others.
    const auto found = std::find_if (eventHandlers.begin (), eventHandlers.end (),
                                     [handler] (const auto& entry) { return entry.second.get () == handler; });
    if (found == eventHandlers.end ())
        return kResultFalse;
    eventHandlers.erase (found);
    return kResultOk;
}

tresult PLUGIN_API TestRunLoopFrame::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    // A zero interval would be due on every pass of the loop.
    if (!handler || milliseconds == 0)
        return kInvalidArgument;
    const auto interval = std::chrono::milliseconds (milliseconds);
    timers.push_back ({IPtr<Linux::ITimerHandler> (handler), interval, std::chrono::steady_clock::now () + interval});
    return kResultOk;
}

tresult PLUGIN_API TestRunLoopFrame::unregisterTimer (Linux::ITimerHandler* handler)
{
    // Unlike event handlers, all timers of the handler go in one call; the size tells whether
    // there were any.
    const auto before = timers.size ();
    timers.erase (std::remove_if (timers.begin (), timers.end (),
                                  [handler] (const Timer& timer) { return timer.handler.get () == handler; }),
                  timers.end ());
    return timers.size () < before ? kResultOk : kResultFalse;
}

void TestRunLoopFrame::turnFor (std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now () + duration;
    while (std::chrono::steady_clock::now () < end)
    {
        // Rebuilt on every pass, since callbacks may change the list. The 5 ms limit on the wait
        // lets timers come due while no descriptor is readable.
        std::vector<pollfd> watched;
        for (const auto& entry : eventHandlers)
            watched.push_back ({entry.first, POLLIN, 0});
        ::poll (watched.data (), watched.size (), 5);
        // Copies: a handler may unregister itself (or others) when called.
        const auto handlers = eventHandlers;
        for (size_t i = 0; i < watched.size () && i < handlers.size (); ++i)
            if (watched[i].revents & POLLIN)
                handlers[i].second->onFDIsSet (handlers[i].first);
        const auto now = std::chrono::steady_clock::now ();
        for (Timer& timer : timers)
            if (now >= timer.due)
            {
                // Set before the call, because onTimer may change the list and leave the reference
                // dangling; the local IPtr keeps the handler alive meanwhile. Counting from now
                // drops missed ticks: with a 10 ms interval due at 100 and served at 137, the next
                // is due at 147.
                timer.due = now + timer.interval;
                const IPtr<Linux::ITimerHandler> handler = timer.handler;
                handler->onTimer ();
                break; // the list may have changed
            }
    }
}

//------------------------------------------------------------------------
X11HostWindow::X11HostWindow (int width, int height) : windowWidth (width), windowHeight (height)
{
    xcb_connection_t* opened = xcb_connect (nullptr, nullptr);
    // xcb_connect returns an object even on failure, and that too must be disconnected. The member
    // stays null, which is what isOpen reports.
    if (xcb_connection_has_error (opened))
    {
        xcb_disconnect (opened);
        return;
    }
    connection = opened;
    xcb_screen_t* screen = xcb_setup_roots_iterator (xcb_get_setup (connection)).data;
    window = xcb_generate_id (connection);
    // The values must follow the order of the mask bits: back pixel, then override-redirect, which
    // keeps a window manager from moving or framing the window.
    const uint32_t values[] = {screen->white_pixel, 1};
    xcb_create_window (connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, uint16_t (width),
                       uint16_t (height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                       XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window (connection, window);
    // A round trip, so that the window exists before the editor is told of it.
    std::free (xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr));
}

X11HostWindow::~X11HostWindow ()
{
    if (!connection)
        return;
    destroy ();
    xcb_disconnect (connection);
}

void X11HostWindow::destroy ()
{
    if (!window)
        return;
    xcb_destroy_window (connection, window);
    std::free (xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr));
    // Makes a second call, such as the destructor's after an explicit one, do nothing.
    window = 0;
}

std::vector<xcb_window_t> X11HostWindow::children () const
{
    return childrenOf (window);
}

X11HostWindow::Geometry X11HostWindow::geometryOf (xcb_window_t child) const
{
    Geometry geometry;
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply (connection, xcb_get_geometry (connection, child), nullptr);
    // Without a reply the defaults remain, position -1, -1 and size 0 by 0.
    if (!reply)
        return geometry;
    geometry = {reply->x, reply->y, reply->width, reply->height};
    std::free (reply);
    return geometry;
}

std::vector<xcb_window_t> X11HostWindow::childrenOf (xcb_window_t parent) const
{
    std::vector<xcb_window_t> found;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply (connection, xcb_query_tree (connection, parent), nullptr);
    if (!tree)
        return found;
    const xcb_window_t* child = xcb_query_tree_children (tree);
    // The child array lies inside the reply, so it is copied before the reply is freed.
    found.assign (child, child + xcb_query_tree_children_length (tree));
    std::free (tree);
    return found;
}

std::vector<uint32_t> X11HostWindow::pixels () const
{
    std::vector<uint32_t> result;
    xcb_get_image_reply_t* image =
        xcb_get_image_reply (connection,
                             xcb_get_image (connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                            uint16_t (windowWidth), uint16_t (windowHeight), ~0u),
                             nullptr);
    if (!image)
        return result;
    // Depth 24 in 32-bit units, as a virtual server's default screen has it.
    const auto* data = reinterpret_cast<const uint32_t*> (xcb_get_image_data (image));
    const int count = xcb_get_image_data_length (image) / 4;
    // A shorter image gives an empty result, not a partial one: 200 by 100 needs 20000 units. The
    // mask drops the unused top byte.
    if (count >= windowWidth * windowHeight)
        for (int i = 0; i < windowWidth * windowHeight; ++i)
            result.push_back (data[i] & 0xffffff);
    std::free (image);
    return result;
}

void X11HostWindow::fakeInput (uint8_t type, uint8_t detail, int x, int y)
{
    xcb_translate_coordinates_reply_t* onRoot = xcb_translate_coordinates_reply (
        connection,
        xcb_translate_coordinates (connection, window,
                                   xcb_setup_roots_iterator (xcb_get_setup (connection)).data->root, int16_t (x),
                                   int16_t (y)),
        nullptr);
    if (!onRoot)
        return;
    // The pointer is moved first, in root coordinates, because a button event takes effect where
    // the pointer is. A plain motion ends with this step.
    xcb_test_fake_input (connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, XCB_NONE, onRoot->dst_x, onRoot->dst_y,
                         0);
    if (type != XCB_MOTION_NOTIFY)
        xcb_test_fake_input (connection, type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free (onRoot);
    std::free (xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr));
}

void X11HostWindow::pressAt (int x, int y)
{
    fakeInput (XCB_BUTTON_PRESS, 1, x, y);
}

void X11HostWindow::dragTo (int x, int y)
{
    fakeInput (XCB_MOTION_NOTIFY, 0, x, y);
}

void X11HostWindow::releaseAt (int x, int y)
{
    fakeInput (XCB_BUTTON_RELEASE, 1, x, y);
}

} // namespace Pelmora::Test
