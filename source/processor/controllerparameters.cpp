// The 80 MIDI-controller parameters, channel by channel, after the unit's.

#include "processor/controllerparameters.h"
#include "processor/parametertitle.h"
#include "processor/processor.h"

#include <cstdio>

namespace Pelmora {

using namespace Steinberg;

namespace {

constexpr const char* kControllerTitleFormat = "%s Ch%d";
// The longest title, "Portamento Ctrl Ch16", needs 21 bytes.
constexpr size_t kControllerTitleBufferSize = 64;

} // namespace

void AUv3VST3Processor::addControllerParameters ()
{
    for (int32_t channel = 0; channel < kMidiChannelCount; ++channel)
    {
        for (const ControllerParameter& row : kControllerParameterTable)
        {
            char text[kControllerTitleBufferSize];
            // Channels count from 0 in the ID but from 1 in the title: Pan on channel 9 is titled
            // "Pan Ch10" and gets ID 0x1000090A.
            std::snprintf (text, sizeof (text), kControllerTitleFormat, row.name, channel + 1);
            Vst::String128 title;
            makeParameterTitle (text, title);
            // The floating-point division starts Pan at 64 / 127, about 0.504, which
            // controllerValueByte turns back into 64. A step count of 0 declares the parameter
            // continuous.
            parameters.addParameter (title, nullptr, 0, row.restingValue / kControllerValueSteps, Vst::ParameterInfo::kCanAutomate,
                                     int32 (controllerParameterId (channel, row.controllerNumber)),
                                     Vst::kRootUnitId, nullptr);
        }
    }
}

} // namespace Pelmora
