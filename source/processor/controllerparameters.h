// The MIDI controllers the processor publishes as parameters of their own,
// and the ID schemes of the MIDI mapping.
//
// Twelve controllers on each of the 16 channels become control-change
// messages to the unit: ID = kControllerParameterBase + channel * 0x100 +
// controller number. The other controllers the mapping knows go to the
// unit's per-channel control parameters (common/unitprofile.h).
//
// Besides portamento, pan and the pedal, the messages include expression
// and the registered and non-registered parameter controllers (select and
// data entry), through which a unit learns its pitch bend range and its MPE
// zones (the MPE Configuration Message is registered parameter 6): they are
// messages a unit must see in order, which no parameter value can stand in
// for.
#pragma once

#include "common/unitprofile.h"

#include "pluginterfaces/vst/vsttypes.h"

#include <cstdint>

namespace Pelmora {

constexpr uint32_t kControllerParameterBase = 0x10000000;
// The processing call tells controller parameters by their upper 16 bits.
constexpr uint32_t kControllerParameterMask = 0xFFFF0000;
using UnitProfile::kChannelStride;
using UnitProfile::kMidiChannelCount;

// How a host shows a controller's value (controllervaluetext.h): as the
// data byte, as a position left or right of the centre, or as a switch.
enum class ControllerValueStyle
{
    number,
    position,
    onOff,
};

// restingValue: the controller's value when nobody touches it, which is the
// parameter's default, so that a host that sends every parameter at its
// default changes nothing (Pan rests at the centre, 64).
struct ControllerParameter
{
    uint8_t controllerNumber;
    const char* name;
    uint8_t restingValue;
    ControllerValueStyle style;
};

// Parameter selections rest at 127, the null parameter, so that a host that
// sends every value at its default selects nothing and data entry changes
// nothing; expression rests at full.
constexpr ControllerParameter kControllerParameterTable[] = {
    {5, "Portamento Time", 0, ControllerValueStyle::number},  {10, "Pan", 64, ControllerValueStyle::position},
    {64, "Sustain", 0, ControllerValueStyle::onOff},          {65, "Portamento SW", 0, ControllerValueStyle::onOff},
    {84, "Portamento Ctrl", 0, ControllerValueStyle::number}, {11, "Expression", 127, ControllerValueStyle::number},
    {101, "RPN MSB", 127, ControllerValueStyle::number},      {100, "RPN LSB", 127, ControllerValueStyle::number},
    {99, "NRPN MSB", 127, ControllerValueStyle::number},      {98, "NRPN LSB", 127, ControllerValueStyle::number},
    {6, "Data Entry", 0, ControllerValueStyle::number},       {38, "Data Entry LSB", 0, ControllerValueStyle::number},
};

constexpr int32_t kControllersPerChannel = int32_t (sizeof (kControllerParameterTable) / sizeof (ControllerParameter));
// The published controller parameters, indexed channel by channel in table
// order: the order of the parameter list and of the saved values.
constexpr int32_t kControllerParameterCount = kMidiChannelCount * kControllersPerChannel;

constexpr double kControllerValueSteps = 127.0;

constexpr Steinberg::Vst::ParamID controllerParameterId (int32_t channel, uint8_t controllerNumber)
{
    return kControllerParameterBase + uint32_t (channel) * kChannelStride + controllerNumber;
}

constexpr bool isControllerParameterId (Steinberg::Vst::ParamID id)
{
    return (id & kControllerParameterMask) == kControllerParameterBase;
}

constexpr const ControllerParameter& controllerRowAt (int32_t index)
{
    return kControllerParameterTable[index % kControllersPerChannel];
}

constexpr Steinberg::Vst::ParamID controllerParameterIdAt (int32_t index)
{
    return controllerParameterId (index / kControllersPerChannel, controllerRowAt (index).controllerNumber);
}

// The index (0 ... kControllerParameterCount - 1) of one of the published
// controller IDs, or -1 for any other ID.
constexpr int32_t controllerParameterIndex (Steinberg::Vst::ParamID id)
{
    if (!isControllerParameterId (id))
        return -1;
    const auto channel = int32_t ((id - kControllerParameterBase) / kChannelStride);
    if (channel >= kMidiChannelCount)
        return -1;
    for (int32_t row = 0; row < kControllersPerChannel; ++row)
        if (controllerParameterId (channel, kControllerParameterTable[row].controllerNumber) == id)
            return channel * kControllersPerChannel + row;
    return -1;
}

// One of the IDs the processor publishes for controllers.
constexpr bool isPublishedControllerParameterId (Steinberg::Vst::ParamID id)
{
    return controllerParameterIndex (id) >= 0;
}

} // namespace Pelmora
