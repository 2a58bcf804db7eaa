// One plug-in instance held the way a host holds it: created from the
// bundle's factory as IComponent, with the processor, controller and
// MIDI-mapping interfaces of the same object asked for once, initialized
// with a host context of its own, and terminated (when initialized) before
// the last reference goes.
#pragma once

#include "support/pluginhost.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <memory>

namespace PelmoraTest {

class PluginInstance
{
public:
    explicit PluginInstance (const PluginClass& pluginClass);
    ~PluginInstance ();
    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    // Null when the factory created nothing (a test failure is added), and
    // after release ().
    Steinberg::Vst::IComponent* component () const { return componentPtr.get (); }
    // Null when the object lacks the interface.
    Steinberg::Vst::IAudioProcessor* processor () const { return processorPtr.get (); }
    Steinberg::Vst::IEditController* controller () const { return controllerPtr.get (); }
    Steinberg::Vst::IMidiMapping* mapping () const { return mappingPtr.get (); }
    // False (with a test failure) when an interface a host needs is missing.
    bool complete () const;

    // Another interface of the same object, with its own reference.
    template <class Interface>
    Steinberg::IPtr<Interface> query () const
    {
        return Steinberg::FUnknownPtr<Interface> (componentPtr.get ());
    }

    // initialize with this instance's host context; terminate () is then
    // left to the destructor (or release ()) unless called by the test.
    Steinberg::tresult initialize ();
    Steinberg::tresult terminate ();

    // Lets go of every reference the host holds (terminating first when
    // still initialized); only the host context is left.
    void release ();

    Steinberg::FUnknown* hostContext () const { return host.get (); }

    // The object's reference count now, read without changing it.
    Steinberg::uint32 referenceCount () const;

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

} // namespace PelmoraTest
