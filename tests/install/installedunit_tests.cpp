// The installed unit library loaded on its own, by a process that has no
// platform library yet (this program does not link it): it must find the
// installed copy beside its folder, not one in the build tree. Run by ctest
// after the install step, with
//   PELMORA_INSTALLED_UNIT      the installed PelmoraReference.so
//   PELMORA_INSTALLED_PLATFORM  the platform library installed for it

#include "loadedlibraries.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace Pelmora::InstallTests {
namespace {

constexpr const char* kPlatformLibraryName = "libpelmora_platform.so";
constexpr const char* kUnitEntryName = "AudioComponentRegisterUnits";

TEST (InstalledUnit, LoadsOnItsOwnWithTheInstalledPlatformLibrary)
{
    ASSERT_TRUE (loadedLibrariesNamed (kPlatformLibraryName).empty ()) << "this program must not link the platform";

    const std::string unitPath = requiredEnvironment ("PELMORA_INSTALLED_UNIT");
    void* unit = dlopen (unitPath.c_str (), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (unit, nullptr) << dlerror ();
    EXPECT_NE (dlsym (unit, kUnitEntryName), nullptr);

    EXPECT_EQ (loadedLibrariesNamed (kPlatformLibraryName),
               std::vector<std::string> {canonicalPath (requiredEnvironment ("PELMORA_INSTALLED_PLATFORM"))});
    // Never closed: the platform library stays loaded for good anyway.
}

} // namespace
} // namespace Pelmora::InstallTests
