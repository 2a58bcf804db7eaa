// The parameters an initialized instance offers, one line each: the ID in
// decimal and hexadecimal, the default normalized value and the title, and
// under it what --set takes (describeAcceptedValues).
#pragma once

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <ostream>
#include <string>

namespace Pelmora::render {

void printParameters (Steinberg::Vst::IEditController& controller, const std::string& className, std::ostream& out);

} // namespace Pelmora::render
