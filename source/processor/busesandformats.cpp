// The processor's buses and the bus arrangements and sample sizes it accepts:
// one stereo audio output and one event input, 32-bit samples only.

#include "processor/processor.h"

#include "pluginterfaces/vst/vstspeaker.h"

namespace Pelmora {

using namespace Steinberg;

namespace {

const Vst::TChar* const kAudioOutputBusName = STR16 ("Stereo Out");
const Vst::TChar* const kEventInputBusName = STR16 ("Event In");
constexpr int32 kEventInputChannelCount = 1;

} // namespace

void AUv3VST3Processor::addBuses ()
{
    addAudioOutput (kAudioOutputBusName, Vst::SpeakerArr::kStereo, Vst::kMain, Vst::BusInfo::kDefaultActive);
    addEventInput (kEventInputBusName, kEventInputChannelCount, Vst::kMain, Vst::BusInfo::kDefaultActive);
}

tresult PLUGIN_API AUv3VST3Processor::setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns,
                                                          Vst::SpeakerArrangement* outputs, int32 numOuts)
{
    // The unit renders stereo only; anything else is refused unchanged.
    const bool stereoOutputOnly = numIns == 0 && numOuts == 1 && outputs && outputs[0] == Vst::SpeakerArr::kStereo;
    if (!stereoOutputOnly)
        return kResultFalse;
    return SingleComponentEffect::setBusArrangements (inputs, numIns, outputs, numOuts);
}

tresult PLUGIN_API AUv3VST3Processor::canProcessSampleSize (int32 symbolicSampleSize)
{
    return symbolicSampleSize == Vst::kSample32 ? kResultTrue : kResultFalse;
}

} // namespace Pelmora
