// The built Pelmora bundle as a test program's host sees it.
//
// The bundle is loaded once per test program with VST3::Hosting::Module (as
// hosts keep a module loaded) and stays loaded until the program ends.
#pragma once

#include "public.sdk/source/vst/hosting/module.h"

#include <ostream>
#include <string>
#include <vector>

namespace Pelmora::Test {

// Loads the bundle on the first call; null, with the reason in a test
// failure, when it cannot be loaded.
VST3::Hosting::Module::Ptr bundleModule ();

// The module's factory. Use only when bundleModule () is not null.
const VST3::Hosting::PluginFactory& bundleFactory ();

// Path of Pelmora.so inside the bundle, for looking up exported entry points
// of the already loaded module.
std::string bundleBinaryPath ();

// Resolves an exported function of the loaded module (null when missing).
void* bundleSymbol (const char* name);

// The two plug-in classes as the module must list them, in registration order.
struct PluginClass
{
    const char* name;
    const char* classID; // 32 hex digits, the class ID's bytes in order
    bool plainVariant;
};
const std::vector<PluginClass>& expectedPluginClasses ();
// The first (MPE) and the second (plain) of them.
const PluginClass& mpeClass ();
const PluginClass& plainClass ();

VST3::UID classUID (const PluginClass& pluginClass);

// For INSTANTIATE_TEST_SUITE_P over expectedPluginClasses ().
std::string pluginClassTestName (const PluginClass& pluginClass);

// How GoogleTest prints a class in test output.
void PrintTo (const PluginClass& pluginClass, std::ostream* out);

} // namespace Pelmora::Test
