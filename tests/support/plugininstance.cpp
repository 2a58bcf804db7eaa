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
    {
        ADD_FAILURE () << "the factory created no \"" << pluginClass.name << "\"";
        return;
    }
    processorPtr = query<Vst::IAudioProcessor> ();
    controllerPtr = query<Vst::IEditController> ();
    mappingPtr = query<Vst::IMidiMapping> ();
}

PluginInstance::~PluginInstance ()
{
    release ();
}

bool PluginInstance::complete () const
{
    const bool all = componentPtr && processorPtr && controllerPtr && mappingPtr;
    EXPECT_TRUE (all) << "the instance lacks an interface a host needs";
    return all;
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

void PluginInstance::release ()
{
    if (initialized)
        terminate ();
    // The interfaces go before the component's own reference, as a host
    // tears an instance down.
    mappingPtr = nullptr;
    controllerPtr = nullptr;
    processorPtr = nullptr;
    componentPtr = nullptr;
}

uint32 PluginInstance::referenceCount () const
{
    if (!componentPtr)
        return 0;
    componentPtr->addRef ();
    return componentPtr->release ();
}

} // namespace PelmoraTest
