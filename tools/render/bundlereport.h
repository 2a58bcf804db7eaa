// What a module's factory says about itself and its classes, printed for a
// person reading the terminal (--list-classes).
#pragma once

#include "public.sdk/source/vst/hosting/module.h"

#include <ostream>

namespace Pelmora::render {

void printFactoryInfo (const VST3::Hosting::PluginFactory& factory, std::ostream& out);
void printClassInfos (const VST3::Hosting::PluginFactory& factory, std::ostream& out);
// Creates and initializes one instance of each audio class and says how it
// went; true when every one initialized.
bool printInstanceProbes (const VST3::Hosting::PluginFactory& factory, std::ostream& out);

} // namespace Pelmora::render
