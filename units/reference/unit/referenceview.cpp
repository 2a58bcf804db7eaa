#include "referenceview.h"

namespace pelmora::reference {

namespace {

using namespace platform;

constexpr CGFloat kMargin = 16;
constexpr CGFloat kTitleHeight = 40;
constexpr CGFloat kKeyboardHeight = 96;
constexpr CGFloat kKnobSize = 64;
constexpr int kKnobRows = 2;
constexpr int kKnobsPerRow = 6;

void addSubview (NSView& parent, CGRect frame)
{
    const StrongRef<NSView> view = NSView::initWithFrame (frame);
    parent.addSubview (view.get ());
}

} // namespace

StrongRef<NSViewController> makeReferenceViewController ()
{
    StrongRef<NSView> panel = NSView::initWithFrame (CGRectMake (0, 0, kViewWidth, kViewHeight));

    // Origin at the lower left: the title at the top, the keyboard at the bottom.
    addSubview (*panel, CGRectMake (0, kViewHeight - kTitleHeight, kViewWidth, kTitleHeight));
    addSubview (*panel, CGRectMake (0, 0, kViewWidth, kKeyboardHeight));

    const CGFloat knobArea = kViewHeight - kTitleHeight - kKeyboardHeight;
    const CGFloat columnStep = (kViewWidth - 2 * kMargin) / kKnobsPerRow;
    const CGFloat rowStep = knobArea / kKnobRows;
    for (int row = 0; row < kKnobRows; ++row)
        for (int column = 0; column < kKnobsPerRow; ++column)
        {
            const CGFloat x = kMargin + column * columnStep + (columnStep - kKnobSize) / 2;
            const CGFloat y = kKeyboardHeight + row * rowStep + (rowStep - kKnobSize) / 2;
            addSubview (*panel, CGRectMake (x, y, kKnobSize, kKnobSize));
        }

    return NSViewController::initWithView (std::move (panel), CGSize {kViewWidth, kViewHeight});
}

} // namespace pelmora::reference
