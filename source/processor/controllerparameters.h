// The MIDI controllers the processor publishes as parameters of their own,
// and the ID schemes of the MIDI mapping.
//
// Five controllers on each of the 16 channels become control-change
// messages to the unit: ID = kControllerParameterBase + channel * 0x100 +
// controller number. The other controllers the mapping knows go to the
// unit's per-channel control parameters (common/unitprofile.h).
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

// restingValue: the controller's value when nobody touches it, which is the
// parameter's default, so that a host that sends every parameter at its
// default changes nothing (Pan rests at the centre, 64).
struct ControllerParameter
{
    uint8_t controllerNumber;
    const char* name;
    uint8_t restingValue;
};

constexpr ControllerParameter kControllerParameterTable[] = {
    {5, "Portamento Time", 0},  {10, "Pan", 64}, {64, "Sustain", 0}, {65, "Portamento SW", 0},
    {84, "Portamento Ctrl", 0},
};

constexpr double kControllerValueSteps = 127.0;

constexpr Steinberg::Vst::ParamID controllerParameterId (int32_t channel, uint8_t controllerNumber)
{
    return kControllerParameterBase + uint32_t (channel) * kChannelStride + controllerNumber;
}

constexpr bool isControllerParameterId (Steinberg::Vst::ParamID id)
{
    return (id & kControllerParameterMask) == kControllerParameterBase;
}

// One of the 80 IDs the processor publishes for controllers.
constexpr bool isPublishedControllerParameterId (Steinberg::Vst::ParamID id)
{
    for (int32_t channel = 0; channel < kMidiChannelCount; ++channel)
        for (const ControllerParameter& row : kControllerParameterTable)
            if (id == controllerParameterId (channel, row.controllerNumber))
                return true;
    return false;
}

} // namespace Pelmora
