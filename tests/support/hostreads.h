// A host's reads of what an instance offers (buses, parameter IDs,
// controller assignments), the setup it asks for, and its reads and writes
// of the instance's state through memory streams.
#pragma once

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <cstdint>
#include <vector>

namespace Pelmora::Test {

// Every parameter ID the controller lists, in its order.
std::vector<Steinberg::Vst::ParamID> parameterIds (Steinberg::Vst::IEditController& controller);

// One assignment the mapping gave.
struct ControllerAssignment
{
    Steinberg::int16 channel;
    Steinberg::Vst::CtrlNumber controller;
    Steinberg::Vst::ParamID id;
    bool operator== (const ControllerAssignment& other) const
    {
        return channel == other.channel && controller == other.controller && id == other.id;
    }
};
// Every assignment on bus 0, channels 0 to 15, controllers 0 to
// kCountCtrlNumber - 1.
std::vector<ControllerAssignment> controllerAssignments (Steinberg::Vst::IMidiMapping& mapping);

// What a bus scan finds: each bus's direction, media type, channels and name.
struct BusScan
{
    std::vector<Steinberg::Vst::BusInfo> buses;
    bool matchesPelmoraBuses () const; // "Stereo Out" and "Event In" only
};
BusScan scanBuses (Steinberg::Vst::IComponent& component);

Steinberg::Vst::ProcessSetup processSetup (Steinberg::int32 maxSamplesPerBlock, double sampleRate,
                                           Steinberg::int32 processMode = Steinberg::Vst::kRealtime,
                                           Steinberg::int32 sampleSize = Steinberg::Vst::kSample32);

// getState into a fresh memory stream; the bytes written, or nothing (with
// a test failure) when the call did not answer kResultOk.
std::vector<uint8_t> savedState (Steinberg::Vst::IComponent& component);
// The bytes as a fresh memory stream, into the component's setState and
// the controller's setComponentState.
Steinberg::tresult restoreComponentState (Steinberg::Vst::IComponent& component, const std::vector<uint8_t>& bytes);
Steinberg::tresult restoreControllerState (Steinberg::Vst::IEditController& controller,
                                           const std::vector<uint8_t>& bytes);

} // namespace Pelmora::Test
