// The drawing context behind CGContextRef: a cairo context set up in the
// drawing view's coordinates (flipped or not).
#pragma once

#include "platform/coregraphics.h"

#include <string>

typedef struct _cairo cairo_t;

namespace Pelmora::platform {

struct CGContext
{
    CGContext (cairo_t* cairo, bool flipped, CGFloat height);

    cairo_t* cr;
    bool flipped;
    double fill[4] {0, 0, 0, 1};
    double stroke[4] {0, 0, 0, 1};
    std::string fontName {"sans-serif"};
    CGFloat fontSize {12};
};

} // namespace Pelmora::platform
