#include "pluginsession.h"

namespace PelmoraRender {

using namespace Steinberg;

PluginSession::PluginSession () : hostContext (std::make_unique<Vst::HostApplication> ()) {}

PluginSession::~PluginSession ()
{
    // The interfaces are released before the component's own reference,
    // after terminate, as a host tears an instance down.
    if (initialized)
        componentPtr->terminate ();
    midiMappingPtr = nullptr;
    controllerPtr = nullptr;
    processorPtr = nullptr;
    componentPtr = nullptr;
}

bool PluginSession::open (const VST3::Hosting::PluginFactory& factory, const VST3::Hosting::ClassInfo& classInfo,
                          ToolFailure& failure)
{
    const std::string name = "\"" + classInfo.name () + "\"";
    componentPtr = factory.createInstance<Vst::IComponent> (classInfo.ID ());
    if (!componentPtr)
    {
        failure = {kExitInstanceFailed, "the factory created no instance of " + name};
        return false;
    }
    if (componentPtr->initialize (hostContext.get ()) != kResultOk)
    {
        failure = {kExitInstanceFailed, name + " refused to initialize"};
        return false;
    }
    initialized = true;

    processorPtr = FUnknownPtr<Vst::IAudioProcessor> (componentPtr);
    controllerPtr = FUnknownPtr<Vst::IEditController> (componentPtr);
    if (!processorPtr || !controllerPtr)
    {
        failure = {kExitInstanceFailed,
                   name + " is not a single-component effect (audio processor and edit controller in one)"};
        return false;
    }
    midiMappingPtr = FUnknownPtr<Vst::IMidiMapping> (componentPtr);
    return true;
}

} // namespace PelmoraRender
