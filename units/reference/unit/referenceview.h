// The reference instrument's own view: a 640 by 480 panel with a title strip
// naming the current preset (the arrows beside it choose the one before or
// after), the global parameters as sliders in the groups of the parameter
// tree, each with its name and value (frequencies and times on logarithmic
// scales: slidermapping.h), in columns that fill the panel's height, and a
// keyboard below them.
//
// Dragging a slider sets its parameter through the tree, from the main
// thread, so that every other observer (the plug-in among them) hears of it
// as the unit's own change; the view observes the tree and draws again when
// anyone else changes a value. Made and used on the main thread.
#pragma once

#include "unitparameters.h"

#include "platform/appkit.h"
#include "platform/auparametertree.h"

#include <memory>

namespace Pelmora::reference {

constexpr platform::CGFloat kViewWidth = 640;
constexpr platform::CGFloat kViewHeight = 480;

platform::StrongRef<platform::NSViewController> makeReferenceViewController (
    platform::StrongRef<platform::AUParameterTree> tree, std::shared_ptr<UnitParameters> parameters);

} // namespace Pelmora::reference
