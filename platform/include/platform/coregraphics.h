// CoreGraphics' drawing calls, as far as views draw with them, and AppKit's
// graphics context that hands a drawing view its CGContext.
//
// A context is valid only inside the drawRect it was handed to. Coordinates
// are the drawing view's own (flipped or not); text is always drawn upright,
// with its baseline at the given point.
#pragma once

#include "platform/appkit.h"

#include <cstddef>

namespace Pelmora::platform {

struct CGContext;
using CGContextRef = CGContext*;

enum CGTextEncoding
{
    kCGEncodingMacRoman = 0,
};

void CGContextSaveGState (CGContextRef context);
void CGContextRestoreGState (CGContextRef context);
void CGContextSetRGBFillColor (CGContextRef context, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
void CGContextSetRGBStrokeColor (CGContextRef context, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
void CGContextSetLineWidth (CGContextRef context, CGFloat width);
void CGContextFillRect (CGContextRef context, CGRect rect);
void CGContextStrokeRect (CGContextRef context, CGRect rect);
void CGContextFillEllipseInRect (CGContextRef context, CGRect rect);
void CGContextBeginPath (CGContextRef context);
void CGContextMoveToPoint (CGContextRef context, CGFloat x, CGFloat y);
void CGContextAddLineToPoint (CGContextRef context, CGFloat x, CGFloat y);
// Angles in radians, counted as in the context's coordinates.
void CGContextAddArc (CGContextRef context, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle,
                      CGFloat endAngle, int clockwise);
void CGContextClosePath (CGContextRef context);
void CGContextStrokePath (CGContextRef context);
void CGContextFillPath (CGContextRef context);
// Text, in UTF-8 here: the font family and size for ShowTextAtPoint.
void CGContextSelectFont (CGContextRef context, const char* name, CGFloat size, CGTextEncoding encoding);
void CGContextShowTextAtPoint (CGContextRef context, CGFloat x, CGFloat y, const char* string, size_t length);
// The advance width the text would take with the selected font.
CGFloat CGContextTextWidth (CGContextRef context, const char* string, size_t length);

class NSGraphicsContext
{
public:
    // The context of the drawRect that is running on this thread, or null.
    static NSGraphicsContext* currentContext ();
    CGContextRef CGContext () const { return context; }

private:
    friend struct NativeViewAccess;
    explicit NSGraphicsContext (CGContextRef drawing) : context (drawing) {}
    CGContextRef context;
};

} // namespace Pelmora::platform
