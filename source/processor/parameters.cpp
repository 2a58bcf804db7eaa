// The unit's parameters as VST3 parameters: one automatable, normalized
// parameter per unit parameter the parameter map publishes (a UnitParameter,
// which also shows its value in the unit's terms), in the unit's tree order,
// then the controller parameters. Which unit parameters are left out, and
// why, is the map's rule (parametermap.h): a unit's report on one of them is
// dropped, and a host's change cannot reach it.

#include "processor/processor.h"

#include "processor/controllerparameters.h"
#include "processor/midicontrollerparameter.h"
#include "processor/parametertitle.h"
#include "processor/unitparameter.h"

#include <cstdio>
#include <vector>

namespace Pelmora {

using namespace Steinberg;

namespace {

constexpr const char* kControllerTitleFormat = "%s Ch%d";
// The longest title, "Portamento Ctrl Ch16", needs 21 bytes.
constexpr size_t kControllerTitleBufferSize = 64;

const std::string& titleText (const HostedParameterInfo& info)
{
    return info.displayName.empty () ? info.identifier : info.displayName;
}

} // namespace

void AUv3VST3Processor::buildParameters ()
{
    if (parametersBuilt)
        return;
    parametersBuilt = true;

    const std::vector<HostedParameterInfo> unitParameters = hostedUnit.listParameters ();
    parameterMap.clear ();
    feedback.reserve (unitParameters.size ());

    for (const HostedParameterInfo& info : unitParameters)
    {
        if (!parameterMap.add (info))
            continue;
        const ConversionConstants& conversion = parameterMap[uint32_t (parameterMap.size () - 1)].conversion;
        Vst::String128 title;
        makeParameterTitle (titleText (info), title);
        parameters.addParameter (new UnitParameter (title, Vst::ParamID (info.address),
                                                    unitToNormalized (info.value, conversion), info, conversion));
    }
    parameterMap.seal ();
    translator.prepare (parameterMap, controllerValues);

    addControllerParameters ();
}

// The MIDI-controller parameters, channel by channel, after the unit's, each
// at the value the host last set (its resting value in a new instance; an
// initialize after terminate keeps what the state would save).
void AUv3VST3Processor::addControllerParameters ()
{
    const ControllerValueBytes latest = controllerValues.latest ();
    for (int32_t channel = 0; channel < kMidiChannelCount; ++channel)
    {
        for (const ControllerParameter& row : kControllerParameterTable)
        {
            char text[kControllerTitleBufferSize];
            std::snprintf (text, sizeof (text), kControllerTitleFormat, row.name, channel + 1);
            Vst::String128 title;
            makeParameterTitle (text, title);
            const Vst::ParamID id = controllerParameterId (channel, row.controllerNumber);
            auto* parameter = new MidiControllerParameter (title, id, row);
            parameter->setNormalized (latest[size_t (controllerParameterIndex (id))] / kControllerValueSteps);
            parameters.addParameter (parameter);
        }
    }
}

} // namespace Pelmora
