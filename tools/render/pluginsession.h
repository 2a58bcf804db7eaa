// One instance of the chosen plug-in class, held the way a host holds it:
// created from the factory as IComponent, initialized with a host context,
// and terminated before its last reference goes.
//
// The tool hosts single-component effects: the component is its own edit
// controller (as Pelmora's AUv3VST3Processor is), so the controller, the
// audio processor and the MIDI mapping are interfaces of the one object.
#pragma once

#include "toolfailure.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "public.sdk/source/vst/hosting/module.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <memory>

namespace PelmoraRender {

class PluginSession
{
public:
    PluginSession ();
    ~PluginSession (); // terminates an initialized instance
    PluginSession (const PluginSession&) = delete;
    PluginSession& operator= (const PluginSession&) = delete;

    // Creates and initializes the instance; false with the failure set.
    // Called once.
    bool open (const VST3::Hosting::PluginFactory& factory, const VST3::Hosting::ClassInfo& classInfo,
               ToolFailure& failure);

    // Valid after a successful open.
    Steinberg::Vst::IComponent& component () const { return *componentPtr; }
    Steinberg::Vst::IAudioProcessor& processor () const { return *processorPtr; }
    Steinberg::Vst::IEditController& controller () const { return *controllerPtr; }
    // Null when the plug-in maps no MIDI controllers.
    Steinberg::Vst::IMidiMapping* midiMapping () const { return midiMappingPtr.get (); }

private:
    // The SDK's HostApplication does no reference counting; it is owned here
    // and outlives every use the instance makes of it.
    std::unique_ptr<Steinberg::Vst::HostApplication> hostContext;
    Steinberg::IPtr<Steinberg::Vst::IComponent> componentPtr;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processorPtr;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controllerPtr;
    Steinberg::IPtr<Steinberg::Vst::IMidiMapping> midiMappingPtr;
    bool initialized = false;
};

} // namespace PelmoraRender
