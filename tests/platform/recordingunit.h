// A minimal AUAudioUnit for the platform's render tests: its internal render
// block records every event it is handed and fills the output buffers with
// a marker, so a test can tell whether a render reached the unit. Nothing
// in the render path allocates (the record's storage is reserved up front).
#pragma once

#include "platform/auaudiounit.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Pelmora::platform::tests {

// The unit copies what each render call hands it into a record held by shared pointer, and writes
// a fixed marker to the output. A test makes a unit, takes its render block and drives it through
// renderAt with a stereo buffer, then reads the record for the events and the buffer for the
// marker. The internal render block shares ownership of the record, so recording does not depend
// on the unit object. Render calls are numbered from zero, and each recorded event carries the
// number of its call.
constexpr AudioComponentDescription kRecordingInstrument {fourCharCode ("aumu"), fourCharCode ("rcrd"),
                                                          fourCharCode ("Test"), 0, 0};
constexpr AudioComponentDescription kRecordingEffect {fourCharCode ("aufx"), fourCharCode ("rcrd"),
                                                      fourCharCode ("Test"), 0, 0};
constexpr double kTestSampleRate = 48000.0;
constexpr float kRenderedMarker = 0.25f;

struct RecordedEvent
{
    int renderCall {0};
    AUEventSampleTime blockStart {0};
    AURenderEventType type {};
    AUEventSampleTime sampleTime {0};
    // address, value and rampDuration are filled from non-MIDI events; for MIDI they keep their
    // zero defaults.
    AUParameterAddress address {0};
    AUValue value {0.f};
    AUAudioFrameCount rampDuration {0};
    // length, cable and bytes are filled from MIDI and SysEx events. length is the event's own, so
    // it can exceed what bytes holds: a five-byte message gives length 5 and its first three
    // bytes.
    uint16_t length {0};
    uint8_t cable {0};
    std::array<uint8_t, 3> bytes {};

    // Offset within the block: sample time 1030 in a block starting at 1024 gives 6. An event
    // timed before its block gives a negative number.
    int64_t frame () const { return sampleTime - blockStart; }
};

// What the internal render block saw. It lives apart from the unit, so a
// test can still read it once the unit is gone.
struct RenderRecord
{
    static constexpr size_t kCapacity = 8192;

    RenderRecord () { events.reserve (kCapacity); }

    std::vector<RecordedEvent> events;
    int renderCalls {0};
    // Returned after the buffers are filled, so a test that sets an error here still finds the
    // marker in the output.
    AUAudioUnitStatus statusToAnswer {noErr};

    // Builds a new vector, so it belongs outside the render path. Events keep their arrival order,
    // and a call that delivered none gives an empty result.
    std::vector<RecordedEvent> eventsOfCall (int call) const
    {
        std::vector<RecordedEvent> found;
        for (const auto& event : events)
            if (event.renderCall == call)
                found.push_back (event);
        return found;
    }
};

struct RecordingUnitOptions
{
    AudioComponentDescription description {kRecordingInstrument};
    bool withInputBus {false};
    bool withInternalRenderBlock {true};
};

class RecordingUnit : public AUAudioUnit
{
public:
    using Options = RecordingUnitOptions;

    static StrongRef<RecordingUnit> make (Options options = {})
    {
        return StrongRef<RecordingUnit>::adopt (new RecordingUnit (options));
    }

    // Copy this pointer before releasing the unit if the record is to be read afterwards.
    const std::shared_ptr<RenderRecord> record {std::make_shared<RenderRecord> ()};

protected:
    AUInternalRenderBlock internalRenderBlock () override
    {
        if (!options.withInternalRenderBlock)
            return nullptr;
        // Captures the shared pointer and not this, so the block never touches the unit's members.
        return [record = record] (AudioUnitRenderActionFlags*, const AudioTimeStamp* timestamp,
                                  AUAudioFrameCount frameCount, NSInteger, AudioBufferList* outputData,
                                  const AURenderEvent* events, AURenderPullInputBlock) {
            const int call = record->renderCalls++;
            const auto blockStart = static_cast<AUEventSampleTime> (timestamp->mSampleTime);
            for (const AURenderEvent* event = events; event; event = event->head.next)
            {
                // Stops copying once the reserved storage is full, because another push_back would
                // reallocate during the render. The output is still filled and the status still
                // returned.
                if (record->events.size () == record->events.capacity ())
                    break;
                RecordedEvent recorded;
                recorded.renderCall = call;
                recorded.blockStart = blockStart;
                recorded.type = event->head.eventType;
                recorded.sampleTime = event->head.eventSampleTime;
                // The type decides which member of the event union is valid, so it is tested
                // before either is read. Whatever is not MIDI or SysEx is read as a parameter
                // event.
                if (recorded.type == AURenderEventMIDI || recorded.type == AURenderEventMIDISysEx)
                {
                    recorded.length = event->MIDI.length;
                    recorded.cable = event->MIDI.cable;
                    for (size_t i = 0; i < recorded.bytes.size (); ++i)
                        recorded.bytes[i] = event->MIDI.data[i];
                }
                else
                {
                    recorded.address = event->parameter.parameterAddress;
                    recorded.value = event->parameter.value;
                    recorded.rampDuration = event->parameter.rampDurationSampleFrames;
                }
                record->events.push_back (recorded);
            }
            // A missing buffer list or a null data pointer is skipped. Each buffer is taken to
            // hold frameCount floats of one channel.
            for (uint32_t b = 0; outputData && b < outputData->mNumberBuffers; ++b)
            {
                auto* samples = static_cast<float*> (outputData->mBuffers[b].mData);
                for (AUAudioFrameCount i = 0; samples && i < frameCount; ++i)
                    samples[i] = kRenderedMarker;
            }
            return record->statusToAnswer;
        };
    }

    bool providesMIDIInput () const override
    {
        return componentDescription ().componentType == fourCharCode ("aumu");
    }

private:
    // The base takes its description from o, since options is not yet initialised when the base
    // constructor runs.
    explicit RecordingUnit (Options o) : AUAudioUnit (o.description), options (o)
    {
        auto makeBus = [] {
            auto bus = AUAudioUnitBus::initWithFormat (
                AVAudioFormat::initStandardFormatWithSampleRate (kTestSampleRate, 2).get (), nullptr);
            bus->setSupportedChannelCounts (1, 2);
            return bus;
        };
        std::vector<StrongRef<AUAudioUnitBus>> inputs;
        if (options.withInputBus)
            inputs.push_back (makeBus ());
        // The input list stays empty unless withInputBus is set; there is one output bus either
        // way.
        setBusses (std::move (inputs), {makeBus ()});
    }

    const Options options;
};

// Two channels of output with their buffer list, prefilled with a value
// the unit never writes.
class StereoOutput
{
public:
    static constexpr float kUntouched = -7.0f;

    explicit StereoOutput (AUAudioFrameCount frames) : left (frames, kUntouched), right (frames, kUntouched)
    {
        list ()->mNumberBuffers = 2;
        float* channels[] = {left.data (), right.data ()};
        // Each buffer is one channel of 32-bit floats, so 1024 frames give a byte size of 4096.
        for (uint32_t i = 0; i < 2; ++i)
            list ()->mBuffers[i] = AudioBuffer {1, static_cast<uint32_t> (frames * sizeof (float)), channels[i]};
    }
    // A copied buffer list would still point at the source's vectors, so copying is ruled out.
    StereoOutput (const StereoOutput&) = delete;
    StereoOutput& operator= (const StereoOutput&) = delete;

    AudioBufferList* list () { return reinterpret_cast<AudioBufferList*> (storage); }

    bool untouched () const { return allEqual (kUntouched); }
    bool rendered () const { return allEqual (kRenderedMarker); }

private:
    // Exact comparison works because -7 and 0.25 are both representable as floats. One differing
    // sample in either channel gives false, and zero frames give true for any value.
    bool allEqual (float expected) const
    {
        for (size_t i = 0; i < left.size (); ++i)
            if (left[i] != expected || right[i] != expected)
                return false;
        return true;
    }

    std::vector<float> left;
    std::vector<float> right;
    // AudioBufferList already contains one AudioBuffer, so room for one more makes two.
    alignas (AudioBufferList) unsigned char storage[sizeof (AudioBufferList) + sizeof (AudioBuffer)] {};
};

// Calls a render block for one block at a sample time.
inline AUAudioUnitStatus renderAt (const AURenderBlock& block, double sampleTime, AUAudioFrameCount frames,
                                   StereoOutput& output)
{
    AudioTimeStamp timestamp {};
    timestamp.mSampleTime = sampleTime;
    // Marks the sample time as the only valid field of the timestamp.
    timestamp.mFlags = kAudioTimeStampSampleTimeValid;
    AudioUnitRenderActionFlags flags = 0;
    return block (&flags, &timestamp, frames, 0, output.list (), nullptr);
}

} // namespace Pelmora::platform::tests
