// One processing call as a host builds it: two output channels (filled with
// a value the test chooses, so that it sees which samples the call wrote or
// left alone), the block's note events and parameter points in the SDK's
// own host-side lists, and a list for the parameter changes the plug-in
// reports back. Reusable: begin () or clear () starts the next call.
//
// Every list is sized when the block is made, so that filling a block does
// not allocate; an event or point the lists have no room for is a test
// failure.
#pragma once

#include "public.sdk/source/vst/hosting/eventlist.h"
#include "public.sdk/source/vst/hosting/parameterchanges.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstevents.h"

#include <vector>

namespace Pelmora::Test {

constexpr Steinberg::int32 kTestBlockSize = 256;
constexpr double kTestSampleRate = 48000.0;

// The largest block a host sets up in the tests that vary the block size.
constexpr Steinberg::int32 kMaxBlockFrames = 4096;
// Room for a host that renders more than the block size it set up.
constexpr Steinberg::int32 kBufferFrames = 2 * kMaxBlockFrames;
constexpr Steinberg::int32 kOutputChannels = 2;
// What a host leaves in its buffers before each call it starts with begin ().
constexpr float kHostSentinel = 0.125f;

// One parameter point as the host sees it.
struct ParameterPoint
{
    Steinberg::Vst::ParamID id;
    Steinberg::int32 sampleOffset;
    double value;
};

// How much one block holds.
struct BlockCapacity
{
    Steinberg::int32 frames {kTestBlockSize};
    Steinberg::int32 events {512};
    // Distinct parameters per list; 0 lets the lists grow as needed.
    Steinberg::int32 parameterQueues {0};
};

// Room for every block a hostile host builds: buffers of kBufferFrames,
// a note at every offset of the largest block, 256 parameters.
constexpr BlockCapacity kHostileCapacity {kBufferFrames, 2 * kMaxBlockFrames, 256};

class ProcessBlock
{
public:
    // A block of `frames` samples (data.numSamples), filled with zeros.
    explicit ProcessBlock (Steinberg::int32 frames = kTestBlockSize);
    // A block with room for capacity.frames; data.numSamples is 0 until
    // begin ().
    explicit ProcessBlock (const BlockCapacity& capacity);
    ProcessBlock (const ProcessBlock&) = delete;
    ProcessBlock& operator= (const ProcessBlock&) = delete;

    // Starts a new call of `frames` (at most the capacity) in `processMode`:
    // the call's buses and lists as made, the buffers refilled with `fill`,
    // no events, no points, no reported changes.
    void begin (Steinberg::int32 frames, Steinberg::int32 processMode = Steinberg::Vst::kRealtime,
                float fill = kHostSentinel);
    // Empties the changes, events and output changes; the buffers are filled
    // with `fill`. The call's other fields stay as the test left them.
    void clear (float fill = 0.f);

    // Events must be added in the order of their offsets.
    void addNoteOn (Steinberg::int16 channel, Steinberg::int16 pitch, float velocity, Steinberg::int32 sampleOffset)
    {
        addNote (Steinberg::Vst::Event::kNoteOnEvent, channel, pitch, velocity, sampleOffset);
    }
    void addNoteOff (Steinberg::int16 channel, Steinberg::int16 pitch, float velocity, Steinberg::int32 sampleOffset)
    {
        addNote (Steinberg::Vst::Event::kNoteOffEvent, channel, pitch, velocity, sampleOffset);
    }
    void addEvent (Steinberg::Vst::Event event);
    void addPoint (Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, double value);

    Steinberg::tresult process (Steinberg::Vst::IAudioProcessor& processor) { return processor.process (data); }

    // The output points the last call wrote, in the list's order.
    std::vector<ParameterPoint> outputPoints ();

    Steinberg::int32 frames () const { return data.numSamples; }
    float sample (int channel, Steinberg::int32 frame) const { return channels[size_t (channel)][size_t (frame)]; }
    const float* channel (Steinberg::int32 index) const { return channels[size_t (index)].data (); }
    // True when no sample of the block is NaN or infinite.
    bool outputFinite () const;
    // True when every sample of the block still holds the sentinel.
    bool outputUntouched () const;
    // Index of the first sample of the channel that is not `value`, or
    // frames () when all are.
    Steinberg::int32 firstSampleOtherThan (Steinberg::int32 channel, float value) const;

    // What process is called with; tests may change it (null lists, no
    // outputs, other frame counts) before the call.
    Steinberg::Vst::ProcessData data {};
    Steinberg::Vst::ParameterChanges inputChanges;
    Steinberg::Vst::ParameterChanges outputChanges;
    Steinberg::Vst::EventList events;
    Steinberg::Vst::AudioBusBuffers outputBus {};
    std::vector<std::vector<float>> channels;
    std::vector<float*> channelPointers;

private:
    void connect ();
    void addNote (Steinberg::uint16 type, Steinberg::int16 channel, Steinberg::int16 pitch, float velocity,
                  Steinberg::int32 sampleOffset);
};

} // namespace Pelmora::Test
