// The built bundle, loaded once per benchmark program through the SDK's
// hosting classes, as hosts keep a module loaded.
#pragma once

#include "public.sdk/source/vst/hosting/module.h"

#include <cstdio>
#include <string>

namespace Pelmora::Bench {

inline VST3::Hosting::Module::Ptr bundle ()
{
    static std::string error;
    static const VST3::Hosting::Module::Ptr module = VST3::Hosting::Module::create (PELMORA_BUNDLE_PATH, error);
    if (!module)
        std::fprintf (stderr, "cannot load %s: %s\n", PELMORA_BUNDLE_PATH, error.c_str ());
    return module;
}

} // namespace Pelmora::Bench
