// The audio side: bus formats and render resources, the cached blocks, one
// render call straight into the caller's buffers, MIDI into the unit.
//
// render and scheduleMIDI run on the processing thread: they only call the
// blocks cached at allocation, build their buffer list on the stack and
// take no lock. The VST3 call order keeps them apart from allocation.
#include "hostedunit.h"

#include "hostedunitrecord.h"
#include "sampletime.h"

#include "platform/avaudioformat.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

namespace Pelmora {
namespace {

using namespace platform;

constexpr uint32_t kBytesPerSample = sizeof (float);
// Larger frame counts would not fit a buffer's 32-bit byte size.
constexpr int32_t kMaxFramesPerRender = int32_t (std::numeric_limits<uint32_t>::max () / kBytesPerSample);
constexpr NSInteger kOutputBusNumber = 0;
constexpr uint8_t kMIDICable = 0;

// An AudioBufferList with room for kMaxRenderChannels buffers.
struct RenderBufferList
{
    uint32_t mNumberBuffers;
    AudioBuffer mBuffers[HostedUnit::kMaxRenderChannels];
};
static_assert (offsetof (RenderBufferList, mBuffers) == offsetof (AudioBufferList, mBuffers),
               "RenderBufferList must be laid out as an AudioBufferList");

AudioBufferList* asAudioBufferList (RenderBufferList& list)
{
    return reinterpret_cast<AudioBufferList*> (&list);
}

// The unit's input: the caller's input channels, one per buffer the unit
// hands over, zeros where there is no channel. Nothing is written past a
// buffer's byte size (a buffer without storage gets nothing), and nothing is
// read past the frames the caller's channels hold.
struct InputPull
{
    float* const* inputs;
    int32_t channelCount;
    AUAudioFrameCount renderFrames;

    AUAudioUnitStatus operator() (AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount frameCount,
                                  NSInteger /*inputBusNumber*/, AudioBufferList* inputData) const noexcept
    {
        if (!inputData)
            return noErr;
        const uint64_t wantedBytes = uint64_t (frameCount) * kBytesPerSample;
        const uint64_t availableBytes = uint64_t (std::min (frameCount, renderFrames)) * kBytesPerSample;
        AudioBuffer* buffers = inputData->mBuffers;
        for (uint32_t i = 0; i < inputData->mNumberBuffers; ++i)
        {
            AudioBuffer& buffer = buffers[i];
            if (!buffer.mData)
                continue;
            auto* destination = static_cast<uint8_t*> (buffer.mData);
            const uint64_t fillBytes = std::min<uint64_t> (wantedBytes, buffer.mDataByteSize);
            const float* source = (inputs && int64_t (i) < channelCount) ? inputs[i] : nullptr;
            const uint64_t copyBytes = source ? std::min (fillBytes, availableBytes) : 0;
            if (copyBytes)
                std::memcpy (destination, source, size_t (copyBytes));
            std::memset (destination + copyBytes, 0, size_t (fillBytes - copyBytes));
        }
        return noErr;
    }
};

// Sets a standard format on the first bus, if there is one; a bus that
// refuses the format is left as it is.
void setFirstBusFormat (const StrongRef<AUAudioUnitBusArray>& busses, double sampleRate, int32_t channels)
{
    if (!busses || busses->count () == 0 || channels <= 0)
        return;
    StrongRef<AVAudioFormat> format =
        AVAudioFormat::initStandardFormatWithSampleRate (sampleRate, AVAudioChannelCount (channels));
    AUAudioUnitBus* bus = busses->objectAtIndexedSubscript (0);
    if (!format || !bus)
        return;
    StrongRef<NSError> error;
    bus->setFormat (format.get (), &error);
}

} // namespace

bool HostedUnit::allocateRenderResources (int32_t maxFrames, int32_t inputChannels, int32_t outputChannels,
                                          double sampleRate)
{
    Record& record = *sharedRecord;
    if (!record.audioUnit)
        return false;
    AUAudioUnit& unit = *record.audioUnit;
    try
    {
        setFirstBusFormat (unit.inputBusses (), sampleRate, inputChannels);
        setFirstBusFormat (unit.outputBusses (), sampleRate, outputChannels);
        unit.setMaximumFramesToRender (AUAudioFrameCount (std::max (maxFrames, 0)));
        StrongRef<NSError> error;
        if (!unit.allocateRenderResourcesAndReturnError (&error))
            return false;
        record.renderBlock = unit.renderBlock ();
        record.scheduleParameterBlock = unit.scheduleParameterBlock ();
        record.scheduleMIDIEventBlock = unit.scheduleMIDIEventBlock ();
    }
    catch (...)
    {
        return false; // a unit that throws has not allocated as far as we know
    }
    record.renderTimeStamp.mSampleTime = 0.0;
    record.blockStartTime = 0;
    return true;
}

void HostedUnit::deallocateRenderResources ()
{
    Record& record = *sharedRecord;
    if (record.audioUnit)
    {
        try
        {
            record.audioUnit->deallocateRenderResources ();
        }
        catch (...)
        {
        }
    }
    record.renderBlock.reset ();
    record.scheduleParameterBlock.reset ();
    record.scheduleMIDIEventBlock.reset ();
}

bool HostedUnit::render (float** inputs, int32_t inputChannelCount, float** outputs, int32_t outputChannelCount,
                         int32_t frameCount)
{
    Record& record = *sharedRecord;
    if (!record.renderBlock || frameCount < 0 || frameCount > kMaxFramesPerRender)
        return false;
    const auto frames = AUAudioFrameCount (frameCount);
    const uint32_t byteSize = frames * kBytesPerSample;

    const int32_t channels = outputs ? std::clamp (outputChannelCount, 0, kMaxRenderChannels) : 0;
    RenderBufferList outputList;
    outputList.mNumberBuffers = uint32_t (channels);
    for (int32_t i = 0; i < channels; ++i)
        outputList.mBuffers[i] = AudioBuffer {1, byteSize, outputs[i]};
    // Channels the list has no room for get silence rather than stale data.
    for (int32_t i = channels; outputs && i < outputChannelCount; ++i)
        if (outputs[i])
            std::memset (outputs[i], 0, byteSize);

    record.renderTimeStamp.mFlags = kAudioTimeStampSampleTimeValid;
    InputPull pull {inputs, inputChannelCount, frames};
    AURenderPullInputBlock pullInput (pull);
    AudioUnitRenderActionFlags actionFlags = 0;
    AUAudioUnitStatus status = noErr;
    try
    {
        status = record.renderBlock (&actionFlags, &record.renderTimeStamp, frames, kOutputBusNumber,
                                     asAudioBufferList (outputList), pullInput);
    }
    catch (...)
    {
        status = kAudioUnitErr_NoConnection; // a unit that throws has not rendered
    }
    record.renderTimeStamp.mSampleTime += double (frameCount);
    record.blockStartTime =
        std::min (toEventSampleTime (record.renderTimeStamp.mSampleTime), Record::kLatestBlockStart);
    return status == noErr;
}

ScheduleStatus HostedUnit::scheduleMIDI (const uint8_t* bytes, int32_t length, int32_t offset)
{
    const Record& record = *sharedRecord;
    if (!record.scheduleMIDIEventBlock || !bytes || length <= 0)
        return ScheduleStatus::dropped;
    // An absolute sample time, as for parameter values: the immediate form
    // (a flag plus an offset) is documented only for offsets below the usual
    // render-cycle limit, and offline blocks are longer than that.
    return record.scheduleMIDIEventBlock (record.eventTimeAt (offset), kMIDICable, NSInteger (length), bytes)
               ? ScheduleStatus::queued
               : ScheduleStatus::queueFull;
}

bool HostedUnit::hasRenderResources () const
{
    return bool (sharedRecord->renderBlock);
}

double HostedUnit::renderSampleTime () const
{
    return sharedRecord->renderTimeStamp.mSampleTime;
}

} // namespace Pelmora
