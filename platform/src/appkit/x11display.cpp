/*
 * Connects views to X11 windows over a single xcb connection. createWindow enters each window in a
 * table from window to view, dispatchEvent looks the view up there, and destroyWindow takes the
 * entry out. processEvents drains the queue: exposures go to NativeViewAccess::display, and
 * first-button events become mouse calls with the point converted for the view. mouseWindow ties a
 * drag and its release to the window that took the press. Requests are buffered by xcb, so the
 * methods that change or paint a window end with a flush.
 */
#include "x11display.h"

#include "nativeviewaccess.h"

#include "platform/appkit.h"

#include <cairo-xcb.h>
#include <cairo.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace Pelmora::platform::x11 {

namespace {

constexpr uint8_t kFirstButton = 1;
constexpr const char* kXEmbedInfoName = "_XEMBED_INFO";
// XEmbed protocol version 0, no flags: the embedder may map the window too.
constexpr uint32_t kXEmbedInfo[] = {0, 0};
// Button motion is reported only while a button is held, so plain pointer movement sends no events
// here.
constexpr uint32_t kViewEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                    XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_MOTION;

// Replies are freed with free (), as xcb allocates them with malloc.
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype (&std::free)>;

template <class Reply>
ReplyPtr<Reply> adoptReply (Reply* reply)
{
    return ReplyPtr<Reply> (reply, &std::free);
}

// The result points into the setup data that the connection owns: it must not be freed, and it
// lasts as long as the connection.
xcb_visualtype_t* findVisual (xcb_connection_t* connection, xcb_visualid_t id)
{
    for (auto screens = xcb_setup_roots_iterator (xcb_get_setup (connection)); screens.rem; xcb_screen_next (&screens))
        for (auto depths = xcb_screen_allowed_depths_iterator (screens.data); depths.rem; xcb_depth_next (&depths))
            for (auto visuals = xcb_depth_visuals_iterator (depths.data); visuals.rem; xcb_visualtype_next (&visuals))
                if (visuals.data->visual_id == id)
                    return visuals.data;
    return nullptr;
}

Display*& sharedDisplay ()
{
    static Display* display = nullptr;
    return display;
}

} // namespace

Display::Display (xcb_connection_t* openConnection) : connection (openConnection) {}

Display* Display::shared ()
{
    Display*& display = sharedDisplay ();
    if (display)
        return display;
    xcb_connection_t* connection = xcb_connect (nullptr, nullptr);
    if (xcb_connection_has_error (connection))
    {
        // xcb_connect gives back an object even when it fails, and that object still has to be
        // freed. The shared pointer stays null, so the next call tries again.
        xcb_disconnect (connection);
        return nullptr;
    }
    display = new Display (connection);
    return display;
}

Display* Display::sharedIfOpen ()
{
    return sharedDisplay ();
}

int Display::descriptor () const
{
    return xcb_get_file_descriptor (connection);
}

bool Display::windowSize (WindowID window, int& width, int& height) const
{
    const auto geometry =
        adoptReply (xcb_get_geometry_reply (connection, xcb_get_geometry (connection, window), nullptr));
    if (!geometry)
        return false;
    width = geometry->width;
    height = geometry->height;
    return true;
}

WindowID Display::createWindow (WindowID parent, const WindowRect& rect, NSView* view, bool embedded)
{
    const auto attributes = adoptReply (
        xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, parent), nullptr));
    const auto geometry =
        adoptReply (xcb_get_geometry_reply (connection, xcb_get_geometry (connection, parent), nullptr));
    if (!attributes || !geometry)
        return 0;
    const WindowID window = xcb_generate_id (connection);
    // Value order follows the mask bits: back pixel, border pixel, event
    // mask, colormap.
    const uint32_t values[] = {0, 0, kViewEventMask, attributes->colormap};
    xcb_create_window (connection, geometry->depth, window, parent, int16_t (rect.x), int16_t (rect.y),
                       uint16_t (rect.width), uint16_t (rect.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                       attributes->visual,
                       XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
    if (embedded)
    {
        // Asked for once and then remembered; if the server gives no atom, the window is made
        // without the property and the next embedded window asks again.
        if (!xembedInfoAtom)
            if (const auto atom = adoptReply (xcb_intern_atom_reply (
                    connection,
                    xcb_intern_atom (connection, 0, uint16_t (std::strlen (kXEmbedInfoName)), kXEmbedInfoName),
                    nullptr)))
                xembedInfoAtom = atom->atom;
        if (xembedInfoAtom)
            xcb_change_property (connection, XCB_PROP_MODE_REPLACE, window, xembedInfoAtom, xembedInfoAtom, 32, 2,
                                 kXEmbedInfo);
    }
    // Mapped only after the property is set, so a host that reacts to the mapping finds it there.
    xcb_map_window (connection, window);
    xcb_flush (connection);
    // The table holds a plain pointer and does not keep the view alive, so destroyWindow has to
    // run before the view goes.
    views[window] = view;
    return window;
}

void Display::placeWindow (WindowID window, const WindowRect& rect)
{
    // Values follow the order of the mask bits. A negative x of -5 travels as 0xFFFFFFFB, which
    // the server reads as signed.
    const uint32_t values[] = {uint32_t (rect.x), uint32_t (rect.y), uint32_t (rect.width), uint32_t (rect.height)};
    xcb_configure_window (connection, window,
                          XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                              XCB_CONFIG_WINDOW_HEIGHT,
                          values);
    xcb_flush (connection);
}

void Display::destroyWindow (WindowID window)
{
    // Taken out first, so events for this window still waiting in the queue find no view and are
    // dropped.
    views.erase (window);
    if (mouseWindow == window)
        mouseWindow = 0;
    xcb_unmap_window (connection, window);
    xcb_destroy_window (connection, window);
    xcb_flush (connection);
}

void Display::paint (WindowID window, int width, int height, const std::function<void (cairo_t*)>& draw)
{
    const auto attributes = adoptReply (
        xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, window), nullptr));
    xcb_visualtype_t* visual = attributes ? findVisual (connection, attributes->visual) : nullptr;
    if (!visual || width <= 0 || height <= 0)
        return;
    cairo_surface_t* surface = cairo_xcb_surface_create (connection, window, visual, width, height);
    cairo_t* cr = cairo_create (surface);
    // Drawn into a group first, so the window never shows a half-drawn view.
    cairo_push_group (cr);
    draw (cr);
    cairo_pop_group_to_source (cr);
    // Replaces the window's pixels, alpha included, where the default operator would blend the
    // group over the old content.
    cairo_set_operator (cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint (cr);
    cairo_destroy (cr);
    // Finishing sends cairo's pending drawing to the connection, so it must come before the flush.
    cairo_surface_finish (surface);
    cairo_surface_destroy (surface);
    xcb_flush (connection);
}

void Display::processEvents ()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event (connection))
    {
        dispatchEvent (event);
        std::free (event);
    }
}

void Display::flush ()
{
    xcb_flush (connection);
}

void Display::dispatchEvent (void* genericEvent)
{
    auto* event = static_cast<xcb_generic_event_t*> (genericEvent);
    // Returns a retained view, so the view outlives a handler that drops the last other reference
    // to it.
    const auto viewOf = [this] (WindowID window) -> StrongRef<NSView> {
        const auto found = views.find (window);
        return found == views.end () ? nullptr : StrongRef<NSView>::retain (found->second);
    };
    // The top bit marks events sent by another client and is masked off, so they are handled like
    // the server's own.
    switch (event->response_type & 0x7f)
    {
        case XCB_EXPOSE:
        {
            const auto* expose = reinterpret_cast<xcb_expose_event_t*> (event);
            // count says how many exposures of this window still follow: in a run of 2, 1, 0 only
            // the last one redraws the view.
            if (expose->count == 0)
                if (const auto view = viewOf (expose->window))
                    NativeViewAccess::display (*view);
            break;
        }
        case XCB_BUTTON_PRESS:
        {
            const auto* press = reinterpret_cast<xcb_button_press_event_t*> (event);
            if (press->detail != kFirstButton)
                break;
            if (const auto view = viewOf (press->event))
            {
                // Set before the handler runs: if mouseDown destroys the window, destroyWindow
                // clears this again, and setting it afterwards would bring a dead window back.
                mouseWindow = press->event;
                view->mouseDown (NSEvent (NativeViewAccess::windowPoint (*view, press->event_x, press->event_y)));
            }
            break;
        }
        case XCB_MOTION_NOTIFY:
        {
            const auto* motion = reinterpret_cast<xcb_motion_notify_event_t*> (event);
            if (motion->event == mouseWindow)
                if (const auto view = viewOf (motion->event))
                    view->mouseDragged (NSEvent (NativeViewAccess::windowPoint (*view, motion->event_x,
                                                                                motion->event_y)));
            break;
        }
        case XCB_BUTTON_RELEASE:
        {
            const auto* release = reinterpret_cast<xcb_button_release_event_t*> (event);
            if (release->detail != kFirstButton || release->event != mouseWindow)
                break;
            // X keeps sending a pressed button's events to the window that took the press, so the
            // release arrives here even when the pointer has left it.
            mouseWindow = 0;
            if (const auto view = viewOf (release->event))
                view->mouseUp (NSEvent (NativeViewAccess::windowPoint (*view, release->event_x, release->event_y)));
            break;
        }
        default: break; // errors of requests on windows a host destroyed first among them
    }
}

} // namespace Pelmora::platform::x11
