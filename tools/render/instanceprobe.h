// Creates and initializes one instance of a plug-in class, the way a host
// does, and reports how it went.
#pragma once

#include "public.sdk/source/vst/hosting/module.h"

#include <string>

namespace Pelmora::render {

struct InstanceProbe
{
    bool created {false};
    bool initialized {false};
    double creationMilliseconds {0.};
    int parameterCount {0};
    std::string failure; // why the instance is missing or unusable

    // The hosted unit publishes its parameters when it loaded; an instance
    // without a unit has none.
    bool unitLoaded () const { return parameterCount > 0; }
};

InstanceProbe probeInstance (const VST3::Hosting::PluginFactory& factory, const VST3::Hosting::ClassInfo& classInfo);

} // namespace Pelmora::render
