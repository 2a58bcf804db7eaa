// One plug-in instance held the way a host holds it: created from a
// factory as IComponent, its processor, controller and MIDI-mapping
// interfaces of the same object asked for, initialized with a host context
// of its own, and torn down as a host does (terminate when initialized,
// then the interfaces, then the component's own reference).
//
// Single-component plug-ins only: the controller is looked for on the
// component itself (as Pelmora's AUv3VST3Processor is its own controller).
#pragma once

#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "public.sdk/source/vst/hosting/module.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <memory>

namespace Pelmora::Hosting {

class HostInstance
{
public:
    HostInstance ();
    ~HostInstance (); // release ()
    HostInstance (const HostInstance&) = delete;
    HostInstance& operator= (const HostInstance&) = delete;

    // Creates the instance; false when the factory made none. Called once.
    bool create (const VST3::Hosting::PluginFactory& factory, const VST3::UID& classID);
    // Asks the component for the other interfaces (each null when missing).
    void queryInterfaces ();

    // initialize with this instance's host context; terminate () is then
    // left to release () unless called by the owner.
    Steinberg::tresult initialize ();
    Steinberg::tresult terminate ();
    // Lets go of every reference (terminating first when still
    // initialized); only the host context is left.
    void release ();

    // Null before create, after release, or when the interface is missing.
    Steinberg::Vst::IComponent* component () const { return componentPtr.get (); }
    Steinberg::Vst::IAudioProcessor* processor () const { return processorPtr.get (); }
    Steinberg::Vst::IEditController* controller () const { return controllerPtr.get (); }
    Steinberg::Vst::IMidiMapping* mapping () const { return mappingPtr.get (); }
    Steinberg::FUnknown* hostContext () const { return host.get (); }

private:
    // The SDK's HostApplication is not reference counted (addRef and release
    // do nothing); it is owned here and outlives the component's use of it.
    std::unique_ptr<Steinberg::Vst::HostApplication> host;
    Steinberg::IPtr<Steinberg::Vst::IComponent> componentPtr;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processorPtr;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controllerPtr;
    Steinberg::IPtr<Steinberg::Vst::IMidiMapping> mappingPtr;
    bool initialized {false};
};

} // namespace Pelmora::Hosting
