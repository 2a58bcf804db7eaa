// AUv3VST3Processor: construction, destruction, interface query, initialize,
// and createView, which hands over to the editor (the unit's own view).

#include "processor/processor.h"

#include "common/hostmisbehaviour.h"
#include "editor/editorcreation.h"

#include <cstdio>

namespace Pelmora {

using namespace Steinberg;

AUv3VST3Processor::AUv3VST3Processor (ProcessorVariant variant) : plainVariant (variant == ProcessorVariant::plain)
{
    // Installed before loading, so that the unit's reports are recorded from
    // the moment its observer is registered.
    hostedUnit.setParameterListener ([this] (uint64_t address, float value) { feedback.record (address, value); });

    const LoadResult load =
        hostedUnit.loadUnit (kUnitComponentType, kUnitComponentSubType, kUnitComponentManufacturer, kLoadTimeoutMs);
    loaded = load.loaded ();
    if (!loaded)
        std::fprintf (stderr, "loading failed: %s\n", load.message.c_str ());
}

AUv3VST3Processor::~AUv3VST3Processor ()
{
    // The hosted unit calls its listener only under its listener mutex, so
    // this waits for a report in progress, and no later one reaches the
    // members destroyed below.
    hostedUnit.setParameterListener (nullptr);
}

tresult PLUGIN_API AUv3VST3Processor::queryInterface (const TUID iid, void** obj)
{
    DEF_INTERFACE (Vst::IMidiMapping)
    return SingleComponentEffect::queryInterface (iid, obj);
}

tresult PLUGIN_API AUv3VST3Processor::initialize (FUnknown* context)
{
    // The base keeps the host context and refuses a second initialize with
    // one; a second without a context would pass it, so an object that has
    // its buses (initialized, not terminated since) refuses it here.
    if (!audioOutputs.empty () || !eventInputs.empty ())
    {
        reportHostMisbehaviour ("initialize twice (no terminate between)");
        return kResultFalse;
    }
    const tresult result = SingleComponentEffect::initialize (context);
    if (result != kResultOk)
        return result;

    addBuses ();
    if (loaded)
    {
        try
        {
            buildParameters ();
        }
        catch (...) // no memory, or a unit that throws while it is asked
        {
            // No half-built parameter list: the host sees the failure, and
            // an initialize after terminate tries again.
            parameters.removeAll ();
            translator.clear ();
            parameterMap.clear ();
            parametersBuilt = false;
            return kOutOfMemory;
        }
    }
    return kResultOk;
}

IPlugView* PLUGIN_API AUv3VST3Processor::createView (FIDString name)
{
    return createEditorView (&hostedUnit, name, static_cast<Vst::IEditController*> (this));
}

} // namespace Pelmora
