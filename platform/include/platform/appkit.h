// AppKit's views, windows and view controllers, as far as embedding a unit's
// view in a host's window and drawing it need them. Geometry is in points,
// origin at the lower left as in AppKit (at the upper left inside a flipped
// view); a view's bounds are (0, 0, frame size).
//
// A view is geometry only until it is placed in a view that stands for a
// native window (initWithNativeWindow): from then on, and for as long as it
// stays in that tree, it is backed by a window of the display, a child of
// its superview's: adding it maps that window, setFrame moves and sizes it,
// removeFromSuperview unmaps and destroys it. Such a view draws in drawRect,
// into NSGraphicsContext::currentContext (), whenever the window system
// exposes it or after setNeedsDisplay, and receives the mouse. Without a
// display nothing of this happens and views behave as plain geometry.
// Views are used on the main thread only.
//
// Compared with the real calls the plug-in makes: addSubview: (which first
// takes the view out of any other superview), removeFromSuperview, window,
// bounds, frame, setFrame:, contentLayoutRect, and a controller's view and
// preferredContentSize reproduce the real view tree and geometry.
// Knowingly different: nothing checks that views are used on the main
// thread (the real AppKit traps or misbehaves off it), so the plug-in's
// main-thread rule is tested by the editor's own tests; drawing and events
// exist only for views backed by a window of the display.
#pragma once

#include "platform/object.h"

#include <cstdint>
#include <vector>

namespace Pelmora::platform {

using CGFloat = double;

struct CGPoint
{
    CGFloat x {0};
    CGFloat y {0};
};
struct CGSize
{
    CGFloat width {0};
    CGFloat height {0};
};
struct CGRect
{
    CGPoint origin;
    CGSize size;
};
using NSRect = CGRect;
using NSSize = CGSize;

inline CGRect CGRectMake (CGFloat x, CGFloat y, CGFloat w, CGFloat h)
{
    return {{x, y}, {w, h}};
}
inline bool operator== (const CGRect& a, const CGRect& b)
{
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

class NSWindow;

// A mouse event, as a view receives it.
class NSEvent
{
public:
    explicit NSEvent (CGPoint locationInWindow) : location (locationInWindow) {}
    // In the coordinates of the outermost view of the receiver's tree; a
    // view converts it with convertPointFromView (point, nullptr).
    CGPoint locationInWindow () const { return location; }

private:
    CGPoint location;
};

class NSView : public Object
{
public:
    static StrongRef<NSView> initWithFrame (CGRect frame);
    // A view standing for a window of the display that someone else owns
    // (a host's window, given by its native id): flipped, sized like that
    // window, never moved, unmapped or destroyed by the views. Null when no
    // display can be reached or the window does not exist there.
    static StrongRef<NSView> initWithNativeWindow (uintptr_t nativeWindow);

    CGRect frame () const;
    CGRect bounds () const;
    void setFrame (CGRect frame);

    NSView* superview () const;
    std::vector<StrongRef<NSView>> subviews () const;
    // Retains the subview; takes it out of its earlier superview first (a
    // view added again goes to the front). A view is never put inside
    // itself, and a window's content view stays in its window.
    void addSubview (NSView* view);
    // Releases the superview's reference, which may be the last one; does
    // nothing without a superview.
    void removeFromSuperview ();
    // The window this view is in (through its superviews), or null.
    NSWindow* window () const;

    // Whether the view measures its own coordinates (drawing, subview
    // origins, converted points) from its upper left corner.
    virtual bool isFlipped () const;
    // Draws the view into NSGraphicsContext::currentContext (); the default
    // draws nothing.
    virtual void drawRect (CGRect dirtyRect);
    // Asks for the view to be drawn again: on the main queue's next turn
    // when it is backed by a window; otherwise the flag is only kept.
    void setNeedsDisplay (bool needsDisplay);
    bool needsDisplay () const;
    // The mouse, with the first button; dragged and up go to the view that
    // received the down. The defaults do nothing.
    virtual void mouseDown (const NSEvent& event);
    virtual void mouseDragged (const NSEvent& event);
    virtual void mouseUp (const NSEvent& event);
    // A point in another view's coordinates (null: the outermost view of
    // this view's tree) in this view's.
    CGPoint convertPointFromView (CGPoint point, const NSView* view) const;
    // Whether a window of the display backs this view now.
    bool hasNativeWindow () const;

    // Clears the back pointer of every subview still held.
    ~NSView () override;

protected:
    explicit NSView (CGRect frame);

private:
    friend class NSWindow;
    friend struct NativeViewAccess;
    struct Impl;
    Impl* impl;
};

class NSWindow : public Object
{
public:
    // A window of this frame whose content view fills the content layout
    // rectangle (the frame less a title bar of the given height).
    static StrongRef<NSWindow> initWithFrame (CGRect frame, CGFloat titleBarHeight = 28);

    CGRect frame () const;
    CGRect contentLayoutRect () const;
    NSView* contentView () const;
    void setFrame (CGRect frame);

    ~NSWindow () override;

private:
    NSWindow (CGRect frame, CGFloat titleBarHeight);
    struct Impl;
    Impl* impl;
};

class NSViewController : public Object
{
public:
    static StrongRef<NSViewController> initWithView (StrongRef<NSView> view, CGSize preferredContentSize);

    NSView* view () const { return controllerView.get (); }
    CGSize preferredContentSize () const { return preferredSize; }
    void setPreferredContentSize (CGSize size) { preferredSize = size; }

private:
    NSViewController (StrongRef<NSView> view, CGSize size) : controllerView (std::move (view)), preferredSize (size)
    {
    }
    StrongRef<NSView> controllerView;
    CGSize preferredSize;
};

} // namespace Pelmora::platform
