#include "activeprocessing.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <string>

namespace Pelmora::render {

using namespace Steinberg;

namespace {

constexpr int32 kMainBus = 0;

ToolFailure refused (const std::string& what, tresult result)
{
    return {kExitRenderFailed, "the plug-in refused " + what + " (result " + std::to_string (result) + ")"};
}

} // namespace

ActiveProcessing::~ActiveProcessing ()
{
    if (processing)
        session.processor ().setProcessing (false);
    if (active)
        session.component ().setActive (false);
}

bool ActiveProcessing::start (const ProcessingFormat& format, ToolFailure& failure)
{
    Vst::IComponent& component = session.component ();
    Vst::IAudioProcessor& processor = session.processor ();

    if (component.getBusCount (Vst::kAudio, Vst::kOutput) < 1)
    {
        failure = {kExitRenderFailed, "the plug-in has no audio output bus"};
        return false;
    }
    // Stereo out and no audio input, which is what the WAV file takes. A
    // plug-in that refuses keeps its own arrangement; the buffers follow the
    // bus as it is.
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    processor.setBusArrangements (nullptr, 0, &stereo, 1);
    component.activateBus (Vst::kAudio, Vst::kOutput, kMainBus, true);
    if (component.getBusCount (Vst::kEvent, Vst::kInput) > 0)
        component.activateBus (Vst::kEvent, Vst::kInput, kMainBus, true);

    if (processor.canProcessSampleSize (Vst::kSample32) != kResultTrue)
    {
        failure = {kExitRenderFailed, "the plug-in cannot process 32-bit float samples"};
        return false;
    }
    Vst::ProcessSetup setup {Vst::kOffline, Vst::kSample32, format.maxBlockSize, format.sampleRate};
    if (const tresult result = processor.setupProcessing (setup); result != kResultOk)
    {
        failure = refused ("the processing setup", result);
        return false;
    }
    if (const tresult result = component.setActive (true); result != kResultOk)
    {
        failure = refused ("activation", result);
        return false;
    }
    active = true;
    // Optional for a plug-in: kNotImplemented is an answer, not a refusal.
    processor.setProcessing (true);
    processing = true;
    return true;
}

} // namespace Pelmora::render
