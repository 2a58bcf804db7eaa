#include "support/plugininstance.h"

#include <gtest/gtest.h>

namespace PelmoraTest {

using namespace Steinberg;

PluginInstance::PluginInstance (const PluginClass& pluginClass) : host (std::make_unique<Vst::HostApplication> ())
{
    if (!bundleModule ())
        return;
    componentPtr = bundleFactory ().createInstance<Vst::IComponent> (classUID (pluginClass));
    if (!componentPtr)
        ADD_FAILURE () << "the factory created no \"" << pluginClass.name << "\"";
}

PluginInstance::~PluginInstance ()
{
    if (initialized)
        terminate ();
}

tresult PluginInstance::initialize ()
{
    if (!componentPtr)
        return kInternalError;
    const tresult result = componentPtr->initialize (host.get ());
    if (result == kResultOk)
        initialized = true;
    return result;
}

tresult PluginInstance::terminate ()
{
    if (!componentPtr)
        return kInternalError;
    initialized = false;
    return componentPtr->terminate ();
}

uint32 PluginInstance::referenceCount () const
{
    if (!componentPtr)
        return 0;
    componentPtr->addRef ();
    return componentPtr->release ();
}

} // namespace PelmoraTest
