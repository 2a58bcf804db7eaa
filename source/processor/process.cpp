// The processing call, as a short sequence of steps: the call's input
// reaches the unit through the block translator (or waits there, when the
// call renders nothing), the unit renders straight into the host's output
// bus, and its own parameter changes go back to the host. The rules behind
// each step are in docs/architecture.md, "The processing call".
//
// Nothing here allocates, blocks, logs or sends platform messages; the
// unit's blocks were cached at activation.

#include "common/hostmisbehaviour.h"
#include "processor/outputguard.h"
#include "processor/processor.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace Pelmora {

using namespace Steinberg;

namespace {

// The unit renders the one stereo output bus: left and right.
constexpr int32 kOutputChannelCount = 2;

// The first output bus, when it has the stereo channels the unit renders into.
float** stereoOutputChannels (const Vst::ProcessData& data)
{
    if (data.numOutputs <= 0 || !data.outputs)
        return nullptr;
    const Vst::AudioBusBuffers& bus = data.outputs[0];
    if (bus.numChannels < kOutputChannelCount || !bus.channelBuffers32)
        return nullptr;
    for (int32 channel = 0; channel < kOutputChannelCount; ++channel)
        if (!bus.channelBuffers32[channel])
            return nullptr;
    return bus.channelBuffers32;
}

// Channels beyond the stereo pair (a host that ignored the arrangement) get
// silence rather than what they held.
void silenceExtraOutputChannels (const Vst::AudioBusBuffers& bus, int32 frames)
{
    for (int32 channel = kOutputChannelCount; channel < bus.numChannels; ++channel)
        if (float* samples = bus.channelBuffers32[channel])
            silenceChannels (&samples, 1, frames);
}

} // namespace

tresult PLUGIN_API AUv3VST3Processor::process (Vst::ProcessData& data)
{
    if (!active.load (std::memory_order_relaxed))
        reportHostMisbehaviour ("process while inactive (outside setActive (true) ... setActive (false))");
    if (data.numSamples < 0)
        reportHostMisbehaviour ("process with a negative numSamples");
    // Without a unit there is nothing to forward or render; a host is never
    // refused.
    if (!loaded)
        return kResultOk;
    // Controller values a state restored join the values waiting for the
    // next block, once the unit renders.
    if (hostedUnit.hasRenderResources ())
        translator.takeRestoredControllerValues ();

    const uint64_t reports = feedback.reportsSoFar ();
    float** outputs = renderTarget (data);
    if (!outputs)
    {
        translateCallWithoutRender (data, reports);
        return kResultOk;
    }
    translator.translateBlock (data.inputParameterChanges, data.inputEvents, data.numSamples, reports, hostedUnit);
    renderIntoOutputs (data, outputs);
    feedback.flush (data.outputParameterChanges, parameterMap, translator);
    return kResultOk;
}

// The two channels the unit renders into, or null for a call that renders
// nothing: one without samples, or one whose output bus lacks them.
float** AUv3VST3Processor::renderTarget (Vst::ProcessData& data)
{
    if (data.numSamples <= 0)
        return nullptr;
    float** outputs = stereoOutputChannels (data);
    if (!outputs)
        reportHostMisbehaviour ("process with samples but without the stereo output bus's channel buffers");
    return outputs;
}

// Its values wait for the next block while the unit renders, and take effect
// at once while it does not; the unit's reports wait for a rendered block.
void AUv3VST3Processor::translateCallWithoutRender (Vst::ProcessData& data, uint64_t reports)
{
    if (hostedUnit.hasRenderResources ())
        translator.holdForNextBlock (data.inputParameterChanges, data.inputEvents, reports, hostedUnit);
    else
        translator.translateWithoutRendering (data.inputParameterChanges, data.inputEvents, reports, hostedUnit);
}

void AUv3VST3Processor::renderIntoOutputs (Vst::ProcessData& data, float** outputs)
{
    const int32 frames = data.numSamples;

    int32 inputChannelCount = 0;
    float** inputs = nullptr;
    if (data.numInputs > 0 && data.inputs && data.inputs[0].numChannels > 0)
    {
        inputChannelCount = data.inputs[0].numChannels;
        inputs = data.inputs[0].channelBuffers32;
    }

    const bool rendered = hostedUnit.render (inputs, inputChannelCount, outputs, kOutputChannelCount, frames);
    // A block the unit did not render, or rendered with samples that are not
    // numbers, is silence rather than what the buffers held.
    if (!rendered || !samplesAreFinite (outputs, kOutputChannelCount, frames))
        silenceChannels (outputs, kOutputChannelCount, frames);
    silenceExtraOutputChannels (data.outputs[0], frames);
}

} // namespace Pelmora
