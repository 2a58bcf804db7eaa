// --set, --set-normalized and --preset turned into normalized values of the
// plug-in's parameters, checked against what the plug-in shows of them
// (parametervalues.h).
//
//   --set NAME=VALUE             VALUE in the unit's own terms: a number in
//                                the range the plug-in's texts show, or one
//                                of a parameter's named values
//   --set-normalized NAME=VALUE  VALUE from 0 to 1
//   --preset NAME|INDEX          one of the preset parameter's named values,
//                                by name or by position from 0 (a plug-in
//                                that does not name them is refused)
// NAME is a parameter's title (case does not matter) or its ID, in decimal
// or as 0x hexadecimal. The preset parameter is the one flagged as a
// program change, or else the one titled "Preset" or "Program".
#pragma once

#include "hostevents.h"
#include "toolfailure.h"

#include "rendersupport/options.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <vector>

namespace Pelmora::render {

// The preset first, then the settings in their order. False with the
// failure set (kExitParameterRejected) for a name or value the plug-in does
// not have.
bool resolveParameterSettings (Steinberg::Vst::IEditController& controller,
                               const Pelmora::render::RenderOptions& options, std::vector<ParameterValue>& values,
                               ToolFailure& failure);

} // namespace Pelmora::render
