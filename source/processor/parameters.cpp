// The unit's parameters as VST3 parameters: one automatable, normalized
// parameter per unit parameter (a UnitParameter, which also shows its value
// in the unit's terms), in the unit's tree order, then the controller
// parameters. The unit's ranges stay with the processor
// (parameterRanges), keyed by the full address.
//
// Every published ID stands for exactly one thing, so some unit parameters
// are left out:
//   - addresses that do not fit in 31 bits: their VST3 ID would be negative
//     as a tag (renumbered by the container) or would name another address;
//     they get neither a parameter nor a range, so host changes cannot reach
//     them and the unit's reports on them are dropped rather than sent under
//     a wrong ID;
//   - addresses equal to one of the controller IDs: the controller
//     parameter keeps the ID, so the MIDI mapping's meaning holds; the unit
//     parameter gets no range either, so the ID stays a control change;
//   - a second parameter with an address already seen: the first one stays
//     published, and its range converts the values both ways, so the
//     published default and the conversion belong to the same parameter.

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

constexpr uint64_t kLargestPublishableAddress = 0x7FFFFFFF;

constexpr const char* kControllerTitleFormat = "%s Ch%d";
// The longest title, "Portamento Ctrl Ch16", needs 21 bytes.
constexpr size_t kControllerTitleBufferSize = 64;

bool isPublishable (uint64_t address)
{
    return address <= kLargestPublishableAddress && !isPublishedControllerParameterId (Vst::ParamID (address));
}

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
    parameterRanges.clear ();
    parameterRanges.reserve (unitParameters.size ());
    reservePendingParameterChanges (unitParameters.size ());

    for (const HostedParameterInfo& info : unitParameters)
    {
        if (!isPublishable (info.address))
            continue;
        const ParameterRange range {info.minValue, info.maxValue};
        if (!parameterRanges.try_emplace (info.address, range).second)
            continue;

        const auto id = Vst::ParamID (info.address);
        if (parameters.getParameter (id))
            continue;
        Vst::String128 title;
        makeParameterTitle (titleText (info), title);
        parameters.addParameter (new UnitParameter (title, id, unitToNormalized (info.address, info.value, range),
                                                    info, range));
    }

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
