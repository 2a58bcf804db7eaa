// IMidiMapping: which parameter a MIDI controller on the event input drives.
//
// Controllers that the unit handles per channel go to its channel-control
// parameters: in the "(MPE)" class to those of their own channel (every note
// of an MPE zone has a channel of its own), in the plain class all to channel
// 0's. The controllers published as parameters of their own keep their
// channel in both classes.

#include "processor/controllerparameters.h"
#include "processor/processor.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"

namespace Pelmora {

using namespace Steinberg;

namespace {

struct ChannelControlRoute
{
    Vst::CtrlNumber controller;
    uint32_t slot; // the unit's channel-control slot
};

constexpr ChannelControlRoute kChannelControlRoutes[] = {
    {Vst::kCtrlModWheel, 0},
    {Vst::kCtrlBreath, 1},
    {Vst::kAfterTouch, 2},
    {Vst::kCtrlFoot, 3},
    {Vst::kCtrlFilterResonance, 4}, // sound controller 5 (74), MPE's timbre
    {Vst::kPitchBend, UnitProfile::kPitchBendSlot},
    {Vst::kCtrlVolume, 9},
};

constexpr int32 kEventBusIndex = 0;

} // namespace

tresult PLUGIN_API AUv3VST3Processor::getMidiControllerAssignment (int32 busIndex, int16 channel,
                                                                   Vst::CtrlNumber midiControllerNumber,
                                                                   Vst::ParamID& id)
{
    const auto channelIndex = static_cast<uint16> (channel);
    if (channelIndex >= kMidiChannelCount || busIndex != kEventBusIndex || !loaded)
        return kResultFalse;

    const uint32_t channelBase = plainVariant ? 0 : channelIndex * kChannelStride;
    for (const ChannelControlRoute& route : kChannelControlRoutes)
    {
        if (route.controller == midiControllerNumber)
        {
            id = UnitProfile::kChannelControlAddressBase + channelBase + route.slot;
            return kResultTrue;
        }
    }
    for (const ControllerParameter& row : kControllerParameterTable)
    {
        if (row.controllerNumber == midiControllerNumber)
        {
            id = controllerParameterId (channelIndex, row.controllerNumber);
            return kResultTrue;
        }
    }
    return kResultFalse;
}

} // namespace Pelmora
