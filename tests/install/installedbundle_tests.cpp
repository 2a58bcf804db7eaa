// The installed bundle as a host on the target machine loads it: from the
// folder it was installed to, with HOME pointing at the home folder it was
// installed for. Run by ctest after the install step, with
//   PELMORA_INSTALLED_BUNDLE  the installed Pelmora.vst3
//   PELMORA_INSTALLED_UNIT    the installed PelmoraReference.so
// It must bring its own platform library, find the installed unit through the
// component registry's usual search, and the unit must share that library.

#include "loadedlibraries.h"
#include "support/pluginhost.h"
#include "hostinstance.h"

#include "public.sdk/source/vst/hosting/module.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sys/utsname.h>

namespace Pelmora::InstallTests {
namespace {

using namespace Steinberg;
using Pelmora::Test::PluginClass;

constexpr const char* kPlatformLibraryName = "libpelmora_platform.so";
constexpr const char* kUnitLibraryName = "PelmoraReference.so";

std::string installedBundlePath ()
{
    return requiredEnvironment ("PELMORA_INSTALLED_BUNDLE");
}

// Contents/<machine>-linux of the installed bundle.
std::filesystem::path bundleBinaryFolder ()
{
    utsname machine {};
    uname (&machine);
    return std::filesystem::path (installedBundlePath ()) / "Contents" / (std::string (machine.machine) + "-linux");
}

// Loaded once and kept, as a host keeps a module.
VST3::Hosting::Module::Ptr installedModule ()
{
    static std::string loadError;
    static const VST3::Hosting::Module::Ptr module = VST3::Hosting::Module::create (installedBundlePath (), loadError);
    if (!module)
        ADD_FAILURE () << "cannot load " << installedBundlePath () << ": " << loadError;
    return module;
}

void expectOnlyTheBundlesPlatformLibrary ()
{
    const std::string bundled = canonicalPath ((bundleBinaryFolder () / kPlatformLibraryName).string ());
    EXPECT_EQ (loadedLibrariesNamed (kPlatformLibraryName), std::vector<std::string> {bundled});
}

TEST (InstalledBundle, LoadsAndListsBothClasses)
{
    const auto module = installedModule ();
    ASSERT_TRUE (module);
    std::vector<std::string> names;
    for (const auto& classInfo : module->getFactory ().classInfos ())
        names.push_back (classInfo.name ());
    std::vector<std::string> expected;
    for (const auto& pluginClass : Pelmora::Test::expectedPluginClasses ())
        expected.push_back (pluginClass.name);
    EXPECT_EQ (names, expected);
}

TEST (InstalledBundle, BringsTheOnlyPlatformLibraryInTheProcess)
{
    ASSERT_TRUE (installedModule ());
    expectOnlyTheBundlesPlatformLibrary ();
}

class InstalledBundleClass : public testing::TestWithParam<PluginClass>
{
};

TEST_P (InstalledBundleClass, FindsTheInstalledUnitWhichSharesThePlatformLibrary)
{
    const auto module = installedModule ();
    ASSERT_TRUE (module);
    Pelmora::Hosting::HostInstance instance;
    ASSERT_TRUE (instance.create (module->getFactory (), Pelmora::Test::classUID (GetParam ())));
    ASSERT_EQ (instance.initialize (), kResultOk);

    // Without its unit an instance has no parameters at all.
    instance.queryInterfaces ();
    Vst::IEditController* controller = instance.controller ();
    ASSERT_TRUE (controller);
    EXPECT_GT (controller->getParameterCount (), 0);

    const auto units = loadedLibrariesNamed (kUnitLibraryName);
    EXPECT_NE (std::find (units.begin (), units.end (),
                          canonicalPath (requiredEnvironment ("PELMORA_INSTALLED_UNIT"))),
               units.end ())
        << "the installed unit was not loaded";
    expectOnlyTheBundlesPlatformLibrary ();

    EXPECT_EQ (instance.terminate (), kResultOk);
}

INSTANTIATE_TEST_SUITE_P (Classes, InstalledBundleClass, testing::ValuesIn (Pelmora::Test::expectedPluginClasses ()),
                          [] (const auto& paramInfo) { return Pelmora::Test::pluginClassTestName (paramInfo.param); });

} // namespace
} // namespace Pelmora::InstallTests
