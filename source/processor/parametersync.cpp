// After a state restore the controller shows what the unit now holds and the
// controller values the state carried.
//
// A host that reopens a project restores the component, then reads every
// parameter from the controller and (some hosts) sends them all back in the
// first processing call. Were the controller left at its earlier values,
// that would undo the restore. So once a state has been applied, every
// published unit parameter takes the unit's current value, converted as the
// processing call converts, every controller parameter its restored value,
// and the host hears of it through restartComponent (kParamValuesChanged).
//
// The unit tells its observers about the values the restore set; those
// reports are no edits of the user's (a host recording automation in touch
// or latch mode would take them for some), so the ones still waiting whose
// value the controller now shows are dropped. A later change of the unit's
// own is reported as ever.
//
// This runs in setState and setComponentState, on the thread the host makes
// those calls on, which may be its main thread while another thread
// processes. It touches the controller's parameter objects, the unit's tree
// and the waiting reports (under the feedback's lock), and reads the
// parameter map (fixed since initialize): the processing call reads neither
// of the first two, so nothing here races with it.

#include "processor/processor.h"

#include <unordered_map>

namespace Pelmora {

using namespace Steinberg;

void AUv3VST3Processor::adoptRestoredValues (const ControllerValueBytes& restoredControllers)
{
    if (!parametersBuilt)
        return; // initialize takes the unit's values when it builds them

    std::unordered_map<uint64_t, float> shown;
    for (const HostedParameterInfo& info : hostedUnit.listParameters ())
    {
        const uint32_t entry = parameterMap.indexOf (info.address);
        if (entry == ParameterMap::kNoEntry)
            continue; // not published
        if (Vst::Parameter* parameter = parameters.getParameter (Vst::ParamID (info.address)))
        {
            parameter->setNormalized (unitToNormalized (info.value, parameterMap[entry].conversion));
            shown.emplace (info.address, info.value);
        }
    }
    for (int32_t index = 0; index < kControllerParameterCount; ++index)
        if (Vst::Parameter* parameter = parameters.getParameter (controllerParameterIdAt (index)))
            parameter->setNormalized (restoredControllers[size_t (index)] / kControllerValueSteps);

    feedback.dropReportsOfShownValues (shown);
    if (componentHandler)
        componentHandler->restartComponent (Vst::kParamValuesChanged);
}

} // namespace Pelmora
