#include "instanceprobe.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <chrono>

namespace Pelmora::render {

using namespace Steinberg;

InstanceProbe probeInstance (const VST3::Hosting::PluginFactory& factory, const VST3::Hosting::ClassInfo& classInfo)
{
    InstanceProbe probe;

    // Creation includes loading the hosted unit, which is what is timed.
    const auto start = std::chrono::steady_clock::now ();
    auto component = factory.createInstance<Vst::IComponent> (classInfo.ID ());
    const auto end = std::chrono::steady_clock::now ();
    probe.creationMilliseconds = std::chrono::duration<double, std::milli> (end - start).count ();

    if (!component)
    {
        probe.failure = "the factory created no component";
        return probe;
    }
    probe.created = true;

    // Not reference counted: it lives on this frame, past terminate.
    Vst::HostApplication hostContext;
    if (component->initialize (&hostContext) != kResultOk)
    {
        probe.failure = "initialize failed";
        return probe;
    }
    probe.initialized = true;

    // A single-component plug-in is its own edit controller.
    if (FUnknownPtr<Vst::IEditController> controller (component); controller)
        probe.parameterCount = controller->getParameterCount ();

    component->terminate ();
    return probe;
}

} // namespace Pelmora::render
