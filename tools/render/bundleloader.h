// Finding what the user asked for in a bundle: the module itself, loaded
// through the SDK's hosting classes, and one of its audio classes by name.
#pragma once

#include "toolfailure.h"

#include "public.sdk/source/vst/hosting/module.h"

#include <optional>
#include <string>

namespace Pelmora::render {

// The loaded module, or null with the failure set (no bundle folder at the
// path, or one the loader refuses).
VST3::Hosting::Module::Ptr loadBundle (const std::string& bundlePath, ToolFailure& failure);

// The audio processor class with exactly this name; none, with a failure
// that names the classes there are, when the factory has no such class.
std::optional<VST3::Hosting::ClassInfo> findAudioClass (const VST3::Hosting::PluginFactory& factory,
                                                        const std::string& className, const std::string& bundlePath,
                                                        ToolFailure& failure);

} // namespace Pelmora::render
