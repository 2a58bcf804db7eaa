// bundleEntry and bundleExit, the module entry points a macOS-style host calls
// with the module's bundle reference, beside the SDK's Linux ModuleEntry and
// ModuleExit (linuxmain.cpp). They behave as the SDK's macOS entry does:
// the first entry runs InitModule, the last matching exit runs DeinitModule,
// and every bundle reference handed in is retained until that last exit,
// because an exit does not say which reference it belongs to.
//
// The globals are file-local: linuxmain.cpp owns the SDK's moduleHandle.

#include "platform/bundle.h"

#include "pluginterfaces/base/fplatform.h"

#include <string>
#include <vector>

bool InitModule ();   // the SDK's module initialiser list (moduleinit.cpp)
bool DeinitModule (); // the SDK's module terminator list (moduleinit.cpp)

extern "C" {
SMTG_EXPORT_SYMBOL bool bundleEntry (Pelmora::platform::CFBundleRef bundle);
SMTG_EXPORT_SYMBOL bool bundleExit ();
}

namespace {

int bundleEntryCount = 0;
std::vector<Pelmora::platform::CFBundleRef> retainedBundles;
Pelmora::platform::CFBundleRef firstBundle = nullptr;
std::string firstBundlePath;

} // namespace

bool bundleEntry (Pelmora::platform::CFBundleRef bundle)
{
    if (!bundle)
        return true;

    ++bundleEntryCount;
    Pelmora::platform::CFRetain (bundle);
    retainedBundles.push_back (bundle);

    if (!firstBundle)
    {
        firstBundle = bundle;
        firstBundlePath = Pelmora::platform::CFBundleGetPath (bundle);
    }

    if (bundleEntryCount == 1)
        return InitModule ();
    return true;
}

bool bundleExit ()
{
    // Unlike the SDK's macOS entry the count never goes below zero, so a
    // stray exit cannot keep a later entry from initialising the module.
    if (bundleEntryCount == 0)
        return false;

    if (--bundleEntryCount == 0)
    {
        DeinitModule ();
        for (auto bundle : retainedBundles)
            Pelmora::platform::CFRelease (bundle);
        retainedBundles.clear ();
        firstBundle = nullptr;
    }
    return true;
}
