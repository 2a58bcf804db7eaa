/*
 * Loads the bundle at PELMORA_BUNDLE_PATH through the SDK's hosting classes and gives tests its
 * factory, its exported symbols and the two classes it should list. Everything rests on the one
 * module that bundleModule keeps in a static. bundleSymbol goes past the hosting classes and
 * reopens the binary by path, so that path must name the very file they loaded.
 */
#include "support/pluginhost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <sys/utsname.h>

namespace Pelmora::Test {

VST3::Hosting::Module::Ptr bundleModule ()
{
    // Static as well, so that every call after a failed load can still report the reason. The load
    // is not tried again.
    static std::string loadError;
    static const VST3::Hosting::Module::Ptr module = VST3::Hosting::Module::create (PELMORA_BUNDLE_PATH, loadError);
    if (!module)
        ADD_FAILURE () << "cannot load " << PELMORA_BUNDLE_PATH << ": " << loadError;
    return module;
}

const VST3::Hosting::PluginFactory& bundleFactory ()
{
    return bundleModule ()->getFactory ();
}

std::string bundleBinaryPath ()
{
    // The machine name selects the architecture folder: on x86_64, Pelmora.vst3 gives
    // Contents/x86_64-linux/Pelmora.so.
    utsname machine {};
    uname (&machine);
    const std::filesystem::path bundle (PELMORA_BUNDLE_PATH);
    return (bundle / "Contents" / (std::string (machine.machine) + "-linux") /
            bundle.stem ().replace_extension (".so"))
        .string ();
}

void* bundleSymbol (const char* name)
{
    if (!bundleModule ())
        return nullptr;
    // RTLD_NOLOAD: only a handle to the module the hosting classes loaded.
    void* handle = dlopen (bundleBinaryPath ().c_str (), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return nullptr;
    void* symbol = dlsym (handle, name);
    // This drops only the reference dlopen added. The hosting module keeps the library mapped, so
    // the symbol stays valid.
    dlclose (handle);
    return symbol;
}

const std::vector<PluginClass>& expectedPluginClasses ()
{
    // The order matters: mpeClass and plainClass pick their entries by index.
    static const std::vector<PluginClass> classes {
        {"Pelmora (MPE)", "41F57AC3FDBE404BA420391714B975F8", false},
        {"Pelmora", "A3AA8E0D254C4984BC440E8D565B5B68", true},
    };
    return classes;
}

const PluginClass& mpeClass ()
{
    return expectedPluginClasses ().at (0);
}

const PluginClass& plainClass ()
{
    return expectedPluginClasses ().at (1);
}

VST3::UID classUID (const PluginClass& pluginClass)
{
    auto uid = VST3::UID::fromString (std::string (pluginClass.classID));
    EXPECT_TRUE (uid) << "malformed class ID " << pluginClass.classID;
    return uid ? *uid : VST3::UID ();
}

std::string pluginClassTestName (const PluginClass& pluginClass)
{
    return pluginClass.plainVariant ? "Plain" : "Mpe";
}

void PrintTo (const PluginClass& pluginClass, std::ostream* out)
{
    *out << '"' << pluginClass.name << '"';
}

} // namespace Pelmora::Test
