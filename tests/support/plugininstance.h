// One plug-in instance of the built bundle held the way a host holds it
// (the host instance pelmora-render holds too): created from the bundle's
// factory as IComponent, with the processor, controller and MIDI-mapping
// interfaces of the same object asked for at once, initialized with a host
// context of its own, and terminated (when initialized) before the last
// reference goes. A class the factory does not make is a test failure.
#pragma once

#include "support/pluginhost.h"

#include "hostinstance.h"

namespace Pelmora::Test {

class PluginInstance
{
public:
    explicit PluginInstance (const PluginClass& pluginClass);
    ~PluginInstance () = default; // the held instance is released as it goes
    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    // Null when the factory created nothing (a test failure is added), and
    // after release ().
    Steinberg::Vst::IComponent* component () const { return held.component (); }
    // Null when the object lacks the interface.
    Steinberg::Vst::IAudioProcessor* processor () const { return held.processor (); }
    Steinberg::Vst::IEditController* controller () const { return held.controller (); }
    Steinberg::Vst::IMidiMapping* mapping () const { return held.mapping (); }
    // False (with a test failure) when an interface a host needs is missing.
    bool complete () const;

    // Another interface of the same object, with its own reference.
    template <class Interface>
    Steinberg::IPtr<Interface> query () const
    {
        return Steinberg::FUnknownPtr<Interface> (held.component ());
    }

    // initialize with this instance's host context; terminate () is then
    // left to the destructor (or release ()) unless called by the test.
    Steinberg::tresult initialize () { return held.initialize (); }
    Steinberg::tresult terminate () { return held.terminate (); }

    // Lets go of every reference the host holds (terminating first when
    // still initialized); only the host context is left.
    void release () { held.release (); }

    Steinberg::FUnknown* hostContext () const { return held.hostContext (); }

    // The object's reference count now, read without changing it.
    Steinberg::uint32 referenceCount () const;

private:
    Pelmora::Hosting::HostInstance held; // shared with pelmora-render
};

} // namespace Pelmora::Test
