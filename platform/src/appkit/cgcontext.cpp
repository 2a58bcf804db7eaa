/*
 * Draws Core Graphics calls through cairo for views that paint in drawRect. Drawing starts in
 * drawInto, which builds a context in the view's coordinates, publishes it as the thread's current
 * one and runs drawRect; the CGContext functions then act on the cairo_t inside it. Path and line
 * width live in cairo itself, while fill colour, stroke colour and font are kept in the context
 * and handed to cairo just before they are used.
 */
#include "cgcontext.h"

#include "nativeviewaccess.h"

#include "platform/coregraphics.h"

#include <cairo.h>
#include <string>

namespace Pelmora::platform {

namespace {

thread_local NSGraphicsContext* currentGraphicsContext = nullptr;

// Cairo has one source colour for filling and stroking alike, so the stored colour has to be set
// again before each draw.
void useColor (CGContextRef context, const double (&color)[4])
{
    cairo_set_source_rgba (context->cr, color[0], color[1], color[2], color[3]);
}

void selectFont (CGContextRef context)
{
    cairo_select_font_face (context->cr, context->fontName.c_str (), CAIRO_FONT_SLANT_NORMAL,
                            CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size (context->cr, context->fontSize);
}

} // namespace

CGContext::CGContext (cairo_t* cairo, bool isFlipped, CGFloat height) : cr (cairo), flipped (isFlipped)
{
    if (!flipped)
    {
        // Cairo measures from the upper left; an unflipped view from the lower left.
        cairo_translate (cr, 0, height);
        // Comes after the translation so that y ends up at height - y: with a height of 100, y 10
        // lands on 90. Scaled first, the shift would itself be mirrored and the drawing would fall
        // outside the surface.
        cairo_scale (cr, 1, -1);
    }
}

void CGContextSaveGState (CGContextRef context)
{
    cairo_save (context->cr);
}

void CGContextRestoreGState (CGContextRef context)
{
    cairo_restore (context->cr);
}

void CGContextSetRGBFillColor (CGContextRef context, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
{
    context->fill[0] = red;
    context->fill[1] = green;
    context->fill[2] = blue;
    context->fill[3] = alpha;
}

void CGContextSetRGBStrokeColor (CGContextRef context, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
{
    context->stroke[0] = red;
    context->stroke[1] = green;
    context->stroke[2] = blue;
    context->stroke[3] = alpha;
}

void CGContextSetLineWidth (CGContextRef context, CGFloat width)
{
    cairo_set_line_width (context->cr, width);
}

void CGContextFillRect (CGContextRef context, CGRect rect)
{
    cairo_new_path (context->cr);
    cairo_rectangle (context->cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    CGContextFillPath (context);
}

void CGContextStrokeRect (CGContextRef context, CGRect rect)
{
    cairo_new_path (context->cr);
    cairo_rectangle (context->cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    CGContextStrokePath (context);
}

void CGContextFillEllipseInRect (CGContextRef context, CGRect rect)
{
    // A zero scale below would give cairo an invalid matrix, an error that sticks to the context
    // and stops all later drawing.
    if (rect.size.width <= 0 || rect.size.height <= 0)
        return;
    cairo_t* cr = context->cr;
    cairo_new_path (cr);
    cairo_save (cr);
    cairo_translate (cr, rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2);
    cairo_scale (cr, rect.size.width / 2, rect.size.height / 2);
    cairo_arc (cr, 0, 0, 1, 0, 2 * 3.14159265358979323846);
    // The path survives the restore, since cairo keeps it outside the saved state. A rect at 10,
    // 20 sized 40 by 10 has become an ellipse around 30, 25 with radii 20 and 5.
    cairo_restore (cr);
    CGContextFillPath (context);
}

void CGContextBeginPath (CGContextRef context)
{
    cairo_new_path (context->cr);
}

void CGContextMoveToPoint (CGContextRef context, CGFloat x, CGFloat y)
{
    cairo_move_to (context->cr, x, y);
}

void CGContextAddLineToPoint (CGContextRef context, CGFloat x, CGFloat y)
{
    cairo_line_to (context->cr, x, y);
}

void CGContextAddArc (CGContextRef context, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle,
                      CGFloat endAngle, int clockwise)
{
    // Clockwise means towards falling angles in the view's own coordinates, which in a flipped
    // view looks the other way round on screen.
    if (clockwise)
        cairo_arc_negative (context->cr, x, y, radius, startAngle, endAngle);
    else
        cairo_arc (context->cr, x, y, radius, startAngle, endAngle);
}

void CGContextClosePath (CGContextRef context)
{
    cairo_close_path (context->cr);
}

void CGContextStrokePath (CGContextRef context)
{
    useColor (context, context->stroke);
    cairo_stroke (context->cr);
}

void CGContextFillPath (CGContextRef context)
{
    useColor (context, context->fill);
    cairo_fill (context->cr);
}

void CGContextSelectFont (CGContextRef context, const char* name, CGFloat size, CGTextEncoding /*encoding*/)
{
    if (name)
        context->fontName = name;
    context->fontSize = size;
}

void CGContextShowTextAtPoint (CGContextRef context, CGFloat x, CGFloat y, const char* string, size_t length)
{
    if (!string)
        return;
    const std::string text (string, length);
    cairo_t* cr = context->cr;
    cairo_save (cr);
    // The text point becomes the origin, so the flip below turns the glyphs about their own
    // baseline and leaves their place alone.
    cairo_translate (cr, x, y);
    if (!context->flipped)
        cairo_scale (cr, 1, -1); // upright text in a view measured from below
    selectFont (context);
    useColor (context, context->fill);
    cairo_new_path (cr);
    cairo_move_to (cr, 0, 0);
    cairo_show_text (cr, text.c_str ());
    // cairo_show_text leaves a current point behind, which would otherwise lead into the caller's
    // next path.
    cairo_new_path (cr);
    cairo_restore (cr);
}

CGFloat CGContextTextWidth (CGContextRef context, const char* string, size_t length)
{
    if (!string)
        return 0;
    const std::string text (string, length);
    cairo_save (context->cr);
    selectFont (context);
    cairo_text_extents_t extents {};
    cairo_text_extents (context->cr, text.c_str (), &extents);
    cairo_restore (context->cr);
    // The advance counts trailing spaces, which the inked width in the extents leaves out.
    return extents.x_advance;
}

//------------------------------------------------------------------------
NSGraphicsContext* NSGraphicsContext::currentContext ()
{
    return currentGraphicsContext;
}

} // namespace Pelmora::platform

namespace Pelmora::platform {

void NativeViewAccess::drawInto (NSView& view, cairo_t* cr)
{
    const CGRect bounds = view.bounds ();
    CGContext context (cr, view.isFlipped (), bounds.size.height);
    NSGraphicsContext graphics (&context);
    // Kept so that a drawInto nested inside drawRect gives the outer view its context back. Both
    // objects above live on this stack frame, so pointers to them must not be kept past drawRect.
    NSGraphicsContext* const outer = currentGraphicsContext;
    currentGraphicsContext = &graphics;
    view.drawRect (bounds);
    currentGraphicsContext = outer;
}

} // namespace Pelmora::platform
