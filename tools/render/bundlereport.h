// What a module's factory says about itself and its classes, printed for a
// person reading the terminal.
#pragma once

#include "public.sdk/source/vst/hosting/module.h"

#include <ostream>

namespace PelmoraRender {

void printFactoryInfo (const VST3::Hosting::PluginFactory& factory, std::ostream& out);
void printClassInfos (const VST3::Hosting::PluginFactory& factory, std::ostream& out);

} // namespace PelmoraRender
