// Processing setup, activation and termination: the unit's render resources
// follow the host's activation, for the block size and sample rate of the
// last setup.

#include "processor/processor.h"

#include "common/hostmisbehaviour.h"

#include <cmath>

namespace Pelmora {

using namespace Steinberg;

namespace {

// The unit renders the stereo output bus; it is given a stereo input too.
constexpr int32_t kUnitInputChannels = 2;
constexpr int32_t kUnitOutputChannels = 2;

// A setup the unit can be allocated for. Before any setup (VST3 excludes
// activation then, but a host may try) the block size and rate are zero.
bool isUsable (const Vst::ProcessSetup& setup)
{
    return setup.maxSamplesPerBlock > 0 && setup.sampleRate > 0.0 && std::isfinite (setup.sampleRate);
}

} // namespace

tresult PLUGIN_API AUv3VST3Processor::setupProcessing (Vst::ProcessSetup& setup)
{
    // Kept even when the base refuses the sample size: the next activation
    // uses the block size and rate of the last setup the host gave.
    lastSetup = setup;
    return SingleComponentEffect::setupProcessing (setup);
}

tresult PLUGIN_API AUv3VST3Processor::setActive (TBool state)
{
    if (state)
    {
        if (!isUsable (lastSetup))
            reportHostMisbehaviour ("setActive (true) without a setupProcessing of a block size and sample rate "
                                    "above zero before it");
        // A failed allocation is not the host's business: the unit then
        // renders nothing.
        if (loaded && isUsable (lastSetup))
            hostedUnit.allocateRenderResources (lastSetup.maxSamplesPerBlock, kUnitInputChannels, kUnitOutputChannels,
                                                lastSetup.sampleRate);
    }
    else
    {
        hostedUnit.deallocateRenderResources ();
        // Values that waited for a render that will not come now take
        // effect at once (no render resources: set directly on the unit).
        translator.releaseWaiting (hostedUnit);
    }
    active.store (state, std::memory_order_relaxed);
    return kResultOk;
}

tresult PLUGIN_API AUv3VST3Processor::terminate ()
{
    if (active.exchange (false, std::memory_order_relaxed))
        reportHostMisbehaviour ("terminate while active (no setActive (false) before it)");
    hostedUnit.deallocateRenderResources ();
    const tresult result = SingleComponentEffect::terminate ();
    // The base removed every parameter; a later initialize builds them again.
    parametersBuilt = false;
    return result;
}

} // namespace Pelmora
