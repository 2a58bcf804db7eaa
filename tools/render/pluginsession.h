// One instance of the chosen plug-in class, held the way a host holds it:
// created from the factory as IComponent, initialized with a host context,
// and terminated before its last reference goes.
//
// The tool hosts single-component effects: the component is its own edit
// controller (as Pelmora's AUv3VST3Processor is), so the controller, the
// audio processor and the MIDI mapping are interfaces of the one object.
#pragma once

#include "hostinstance.h"
#include "toolfailure.h"

namespace Pelmora::render {

class PluginSession
{
public:
    PluginSession () = default;
    PluginSession (const PluginSession&) = delete;
    PluginSession& operator= (const PluginSession&) = delete;

    // Creates and initializes the instance; false with the failure set.
    // Called once.
    bool open (const VST3::Hosting::PluginFactory& factory, const VST3::Hosting::ClassInfo& classInfo,
               ToolFailure& failure);

    // Valid after a successful open.
    Steinberg::Vst::IComponent& component () const { return *instance.component (); }
    Steinberg::Vst::IAudioProcessor& processor () const { return *instance.processor (); }
    Steinberg::Vst::IEditController& controller () const { return *instance.controller (); }
    // Null when the plug-in maps no MIDI controllers.
    Steinberg::Vst::IMidiMapping* midiMapping () const { return instance.mapping (); }

private:
    Pelmora::Hosting::HostInstance instance;
};

} // namespace Pelmora::render
