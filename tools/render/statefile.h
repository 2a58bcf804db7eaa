// The instance's state in a file: saved after a render with
// IComponent::getState, applied before one with IComponent::setState and
// then IEditController::setComponentState, as hosts restore a project.
#pragma once

#include "pluginsession.h"
#include "toolfailure.h"

#include <string>

namespace Pelmora::render {

// Applies the file's bytes to the instance. False with the failure set only
// when the file cannot be read at all. When the file is empty or the
// plug-in refuses the bytes (a file that is not a state of this plug-in),
// the instance stays as it was and warning says so in one line; warning is
// empty when the plug-in took the state.
bool loadStateFile (PluginSession& session, const std::string& path, std::string& warning, ToolFailure& failure);

// Writes the instance's state into the file (created or truncated). False
// with the failure set when the file cannot be written or the plug-in does
// not deliver its state.
bool saveStateFile (PluginSession& session, const std::string& path, ToolFailure& failure);

} // namespace Pelmora::render
