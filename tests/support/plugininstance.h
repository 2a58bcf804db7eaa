// One plug-in instance held the way a host holds it: created from the
// bundle's factory as IComponent, initialized with a host context of its own,
// and terminated (when initialized) before the last reference goes.
#pragma once

#include "support/pluginhost.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <memory>

namespace PelmoraTest {

class PluginInstance
{
public:
    explicit PluginInstance (const PluginClass& pluginClass);
    ~PluginInstance ();
    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    // Null when the factory created nothing (a test failure is added).
    Steinberg::Vst::IComponent* component () const { return componentPtr.get (); }

    // Another interface of the same object, with its own reference.
    template <class Interface>
    Steinberg::IPtr<Interface> query () const
    {
        return Steinberg::FUnknownPtr<Interface> (componentPtr.get ());
    }

    // initialize with this instance's host context; terminate () is then
    // left to the destructor unless called by the test.
    Steinberg::tresult initialize ();
    Steinberg::tresult terminate ();

    Steinberg::FUnknown* hostContext () const { return host.get (); }

    // The object's reference count now, read without changing it.
    Steinberg::uint32 referenceCount () const;

private:
    // The SDK's HostApplication is not reference counted (addRef and release
    // do nothing); it is owned here and outlives the component's use of it.
    std::unique_ptr<Steinberg::Vst::HostApplication> host;
    Steinberg::IPtr<Steinberg::Vst::IComponent> componentPtr;
    bool initialized {false};
};

} // namespace PelmoraTest
