/*
 * Takes one plug-in object through its life: create fills the component pointer, queryInterfaces
 * derives the other three from it, and the initialized flag tells release whether terminate is
 * still due.
 */
#include "hostinstance.h"

namespace Pelmora::Hosting {

using namespace Steinberg;

HostInstance::HostInstance () : host (std::make_unique<Vst::HostApplication> ()) {}

HostInstance::~HostInstance ()
{
    release ();
}

bool HostInstance::create (const VST3::Hosting::PluginFactory& factory, const VST3::UID& classID)
{
    componentPtr = factory.createInstance<Vst::IComponent> (classID);
    return componentPtr != nullptr;
}

void HostInstance::queryInterfaces ()
{
    processorPtr = FUnknownPtr<Vst::IAudioProcessor> (componentPtr);
    controllerPtr = FUnknownPtr<Vst::IEditController> (componentPtr);
    mappingPtr = FUnknownPtr<Vst::IMidiMapping> (componentPtr);
}

tresult HostInstance::initialize ()
{
    if (!componentPtr)
        return kInternalError;
    const tresult result = componentPtr->initialize (host.get ());
    // Any other result leaves the flag as it was, so release skips terminate after a failed first
    // attempt.
    if (result == kResultOk)
        initialized = true;
    return result;
}

tresult HostInstance::terminate ()
{
    if (!componentPtr)
        return kInternalError;
    // Cleared whatever the component answers, so that a later release does not terminate it again.
    initialized = false;
    return componentPtr->terminate ();
}

void HostInstance::release ()
{
    if (initialized)
        terminate ();
    mappingPtr = nullptr;
    controllerPtr = nullptr;
    processorPtr = nullptr;
    componentPtr = nullptr;
}

} // namespace Pelmora::Hosting
