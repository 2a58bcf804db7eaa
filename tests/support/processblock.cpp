/*
 * Owns the buffers and lists of one processing call and points a ProcessData at them. Both
 * constructors and begin go through connect; begin then sets the frame count and empties
 * everything through clear, after which the test adds events and points and calls process. The
 * output checks look only at the first data.numSamples frames, not at the whole capacity.
 */
#include "support/processblock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace Pelmora::Test {

using namespace Steinberg;

// The delegated constructor leaves the frame count at 0, so it is set afterwards.
ProcessBlock::ProcessBlock (int32 frames) : ProcessBlock (BlockCapacity {frames})
{
    data.numSamples = frames;
}

// A capacity of 0 still gets one frame, so the channel pointers are never null.
ProcessBlock::ProcessBlock (const BlockCapacity& capacity)
: inputChanges (capacity.parameterQueues)
, outputChanges (capacity.parameterQueues)
, events (capacity.events)
, channels (kOutputChannels, std::vector<float> (size_t (std::max (capacity.frames, 1))))
, channelPointers (kOutputChannels)
{
    data.symbolicSampleSize = Vst::kSample32;
    data.numInputs = 0;
    connect ();
}

// begin calls this again because a test may have nulled or replaced these pointers for the
// previous call.
void ProcessBlock::connect ()
{
    for (size_t i = 0; i < channels.size (); ++i)
        channelPointers[i] = channels[i].data ();
    outputBus.numChannels = kOutputChannels;
    outputBus.channelBuffers32 = channelPointers.data ();
    outputBus.silenceFlags = 0;
    data.numOutputs = 1;
    data.outputs = &outputBus;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.inputEvents = &events;
}

void ProcessBlock::begin (int32 frames, int32 processMode, float fill)
{
    connect ();
    // With room for 256 frames, a request for 300 becomes 256 and a negative one becomes 0.
    data.numSamples = std::clamp (frames, 0, int32 (channels[0].size ()));
    data.processMode = processMode;
    clear (fill);
}

void ProcessBlock::clear (float fill)
{
    inputChanges.clearQueue ();
    outputChanges.clearQueue ();
    events.clear ();
    // The whole capacity is filled, so samples beyond the current block hold the fill value too.
    for (auto& channel : channels)
        std::fill (channel.begin (), channel.end (), fill);
}

void ProcessBlock::addNote (uint16 type, int16 channel, int16 pitch, float velocity, int32 sampleOffset)
{
    Vst::Event event {};
    event.type = type;
    event.sampleOffset = sampleOffset;
    // The two structs order their fields differently: velocity is fourth in noteOn, after the
    // tuning, but third in noteOff. The note ID of -1 means that the note has none.
    if (type == Vst::Event::kNoteOnEvent)
        event.noteOn = {channel, pitch, 0.f, velocity, 0, -1};
    else
        event.noteOff = {channel, pitch, velocity, -1, 0.f};
    addEvent (event);
}

void ProcessBlock::addEvent (Vst::Event event)
{
    // A failed assertion leaves only this function; the calling test runs on with the event
    // missing.
    ASSERT_EQ (events.addEvent (event), kResultTrue) << "the test's event list is full";
}

void ProcessBlock::addPoint (Vst::ParamID id, int32 sampleOffset, double value)
{
    int32 queueIndex = 0;
    // A parameter that already has a queue gets the same one back, so several points for one ID
    // share a queue.
    Vst::IParamValueQueue* queue = inputChanges.addParameterData (id, queueIndex);
    ASSERT_NE (queue, nullptr) << "the test's parameter list is full";
    int32 pointIndex = 0;
    queue->addPoint (sampleOffset, value, pointIndex);
}

// Points come out queue by queue, so their offsets may jump back where the next parameter starts.
std::vector<ParameterPoint> ProcessBlock::outputPoints ()
{
    std::vector<ParameterPoint> points;
    for (int32 q = 0; q < outputChanges.getParameterCount (); ++q)
    {
        Vst::IParamValueQueue* queue = outputChanges.getParameterData (q);
        for (int32 p = 0; queue && p < queue->getPointCount (); ++p)
        {
            ParameterPoint point {queue->getParameterId (), 0, 0.0};
            queue->getPoint (p, point.sampleOffset, point.value);
            points.push_back (point);
        }
    }
    return points;
}

bool ProcessBlock::outputFinite () const
{
    for (const auto& buffer : channels)
        for (int32 i = 0; i < data.numSamples; ++i)
            if (!std::isfinite (buffer[size_t (i)]))
                return false;
    return true;
}

bool ProcessBlock::outputUntouched () const
{
    // A result equal to the frame count means that no sample differs, so a block of 0 frames
    // counts as untouched. This fits only buffers filled with kHostSentinel, not those clear ()
    // filled with its default of zero.
    for (int32 channel = 0; channel < kOutputChannels; ++channel)
        if (firstSampleOtherThan (channel, kHostSentinel) != data.numSamples)
            return false;
    return true;
}

int32 ProcessBlock::firstSampleOtherThan (int32 channel, float value) const
{
    const std::vector<float>& buffer = channels[size_t (channel)];
    // The comparison is exact, which works for the sentinel because 0.125 has an exact binary
    // form. A NaN differs from every value and is therefore found as well.
    for (int32 i = 0; i < data.numSamples; ++i)
        if (buffer[size_t (i)] != value)
            return i;
    return data.numSamples;
}

} // namespace Pelmora::Test
