// The reference instrument's own view: a 640 by 480 panel with a title strip,
// two rows of knobs and a keyboard strip, standing for the instrument's
// controls. Made on the main thread.
#pragma once

#include "platform/appkit.h"

namespace pelmora::reference {

constexpr platform::CGFloat kViewWidth = 640;
constexpr platform::CGFloat kViewHeight = 480;

platform::StrongRef<platform::NSViewController> makeReferenceViewController ();

} // namespace pelmora::reference
