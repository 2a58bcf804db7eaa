// One processing call as a host builds it: two output channels of up to
// kBufferFrames frames (filled with a sentinel the plug-in must overwrite
// or leave alone), the note events and parameter points of the block, and
// a list for the parameter changes the plug-in reports back.
#pragma once

#include "public.sdk/source/vst/hosting/eventlist.h"
#include "public.sdk/source/vst/hosting/parameterchanges.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Pelmora::HostileTests {

constexpr Steinberg::int32 kMaxBlockFrames = 4096;
// Room for a host that renders more than the block size it set up.
constexpr Steinberg::int32 kBufferFrames = 2 * kMaxBlockFrames;
constexpr Steinberg::int32 kOutputChannels = 2;
// What the host leaves in its buffers before each call.
constexpr float kHostSentinel = 0.125f;

class HostBlock
{
public:
    HostBlock ();

    // Starts a new block of the given frames: buffers refilled with the
    // sentinel, no events, no points, no reported changes.
    void begin (Steinberg::int32 frames, Steinberg::int32 processMode = Steinberg::Vst::kRealtime);

    // Events must be added in the order of their offsets.
    void addNoteOn (Steinberg::int32 offset, Steinberg::int16 channel, Steinberg::int16 pitch, float velocity);
    void addNoteOff (Steinberg::int32 offset, Steinberg::int16 channel, Steinberg::int16 pitch, float velocity);
    void addPoint (Steinberg::Vst::ParamID id, Steinberg::int32 offset, Steinberg::Vst::ParamValue value);

    Steinberg::tresult process (Steinberg::Vst::IAudioProcessor& processor);

    Steinberg::int32 frames () const { return data.numSamples; }
    const float* channel (Steinberg::int32 index) const { return buffers[size_t (index)].data (); }
    // True when no sample of the block is NaN or infinite.
    bool outputFinite () const;
    // True when every sample of the block still holds the sentinel.
    bool outputUntouched () const;
    // Index of the first sample of the channel that is not `value`, or
    // frames() when all are.
    Steinberg::int32 firstSampleOtherThan (Steinberg::int32 channel, float value) const;
    Steinberg::Vst::ParameterChanges& reportedChanges () { return outputChanges; }
    // The call itself, for hosts that fill it in their own way.
    Steinberg::Vst::ProcessData& processData () { return data; }
    Steinberg::Vst::AudioBusBuffers& outputBuses () { return outputBus; }

private:
    void addEvent (Steinberg::Vst::Event& event, Steinberg::int32 offset);

    std::array<std::vector<float>, kOutputChannels> buffers;
    std::array<float*, kOutputChannels> channelPointers {};
    Steinberg::Vst::AudioBusBuffers outputBus {};
    Steinberg::Vst::ProcessData data {};
    Steinberg::Vst::EventList events;
    Steinberg::Vst::ParameterChanges inputChanges;
    Steinberg::Vst::ParameterChanges outputChanges;
};

} // namespace Pelmora::HostileTests
