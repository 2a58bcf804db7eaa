// AppKit's views, windows and view controllers, as far as embedding a unit's
// view in a host's window needs them. Geometry is in points, origin at the
// lower left as in AppKit; a view's bounds are (0, 0, frame size).
//
// Compared with the real calls the plug-in makes: addSubview: (which first
// takes the view out of any other superview), removeFromSuperview, window,
// bounds, frame, setFrame:, contentLayoutRect, and a controller's view and
// preferredContentSize reproduce the real view tree and geometry.
// Knowingly different: views draw nothing and receive no events, and
// nothing checks that they are used on the main thread (the real AppKit
// traps or misbehaves off it), so the plug-in's main-thread rule is tested
// by the editor's own tests.
#pragma once

#include "platform/object.h"

#include <vector>

namespace platform {

using CGFloat = double;

struct CGPoint { CGFloat x {0}; CGFloat y {0}; };
struct CGSize { CGFloat width {0}; CGFloat height {0}; };
struct CGRect { CGPoint origin; CGSize size; };
using NSRect = CGRect;
using NSSize = CGSize;

inline CGRect CGRectMake (CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return {{x, y}, {w, h}}; }
inline bool operator== (const CGRect& a, const CGRect& b)
{
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

class NSWindow;

class NSView : public Object
{
public:
    static StrongRef<NSView> initWithFrame (CGRect frame);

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

    // Clears the back pointer of every subview still held.
    ~NSView () override;

protected:
    explicit NSView (CGRect frame);

private:
    friend class NSWindow;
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
    NSViewController (StrongRef<NSView> view, CGSize size) : controllerView (std::move (view)), preferredSize (size) {}
    StrongRef<NSView> controllerView;
    CGSize preferredSize;
};

} // namespace platform
