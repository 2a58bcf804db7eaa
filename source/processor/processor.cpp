// AUv3VST3Processor: construction, destruction, interface query, initialize.

#include "processor/processor.h"

namespace Pelmora {

using namespace Steinberg;

AUv3VST3Processor::AUv3VST3Processor (bool plainVariant) : plainVariant (plainVariant) {}

AUv3VST3Processor::~AUv3VST3Processor () = default;

tresult PLUGIN_API AUv3VST3Processor::queryInterface (const TUID iid, void** obj)
{
    DEF_INTERFACE (Vst::IMidiMapping)
    return SingleComponentEffect::queryInterface (iid, obj);
}

tresult PLUGIN_API AUv3VST3Processor::initialize (FUnknown* context)
{
    // The base keeps the host context and refuses a second initialize, so
    // buses are only added on the first.
    const tresult result = SingleComponentEffect::initialize (context);
    if (result != kResultOk)
        return result;

    addBuses ();
    return kResultOk;
}

} // namespace Pelmora
