// After a state restore the controller shows what the unit now holds.
//
// A host that reopens a project restores the component, then reads every
// parameter from the controller and (some hosts) sends them all back in the
// first processing call. Were the controller left at its earlier values,
// that would undo the restore. So once a state blob has reached the unit,
// every published unit parameter takes the unit's current value, converted
// as the processing call converts, and the host hears of it through
// restartComponent (kParamValuesChanged).
//
// This runs in setState and setComponentState, on the thread the host makes
// those calls on, which may be its main thread while another thread
// processes. It touches only the controller's parameter objects and the
// unit's tree, and reads the parameter map (fixed since initialize): the
// processing call reads neither of the first two, so nothing here races
// with it.

#include "processor/processor.h"

namespace Pelmora {

using namespace Steinberg;

void AUv3VST3Processor::adoptUnitParameterValues ()
{
    if (!parametersBuilt)
        return; // initialize takes the unit's values when it builds them

    for (const HostedParameterInfo& info : hostedUnit.listParameters ())
    {
        const uint32_t entry = parameterMap.indexOf (info.address);
        if (entry == ParameterMap::kNoEntry)
            continue; // not published
        if (Vst::Parameter* parameter = parameters.getParameter (Vst::ParamID (info.address)))
            parameter->setNormalized (unitToNormalized (info.value, parameterMap[entry].conversion));
    }
    if (componentHandler)
        componentHandler->restartComponent (Vst::kParamValuesChanged);
}

} // namespace Pelmora
