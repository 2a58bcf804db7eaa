/*
 * Wires up one VST 3 process call and reuses it block after block: the output bus, the event list
 * and the two parameter change lists all hang off a single ProcessData. begin wipes the last block
 * and must come before the add methods, since it empties the lists they fill. process then hands
 * the whole structure to the plug-in, and the output checks read the same buffers afterwards, up
 * to data.numSamples.
 */
#include "hostblock.h"

#include <algorithm>
#include <cmath>

namespace Pelmora::HostileTests {

using namespace Steinberg;

namespace {

// Room for a busy block: every offset of a large block may carry a note.
constexpr int32 kMaxEventsPerBlock = kMaxBlockFrames * 2;
constexpr int32 kMaxQueuesPerBlock = 256;

} // namespace

HostBlock::HostBlock ()
: events (kMaxEventsPerBlock), inputChanges (kMaxQueuesPerBlock), outputChanges (kMaxQueuesPerBlock)
{
    for (size_t i = 0; i < buffers.size (); ++i)
    {
        // The vectors keep this size from here on, so the pointers taken from them stay valid.
        buffers[i].assign (size_t (kBufferFrames), kHostSentinel);
        channelPointers[i] = buffers[i].data ();
    }
    outputBus.numChannels = kOutputChannels;
    outputBus.channelBuffers32 = channelPointers.data ();
    data.symbolicSampleSize = Vst::kSample32;
    data.numOutputs = 1;
    data.outputs = &outputBus;
    data.inputEvents = &events;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
}

void HostBlock::begin (int32 frames, int32 processMode)
{
    // A negative count becomes 0 and 10000 becomes 8192, so the checks that loop up to numSamples
    // stay inside the buffers.
    data.numSamples = std::clamp (frames, 0, kBufferFrames);
    data.processMode = processMode;
    // processData and outputBuses hand out writable references, so a caller may have rewired the
    // call for the last block; the wiring is put back here.
    data.numOutputs = 1;
    data.outputs = &outputBus;
    outputBus.numChannels = kOutputChannels;
    outputBus.channelBuffers32 = channelPointers.data ();
    for (size_t i = 0; i < buffers.size (); ++i)
        channelPointers[i] = buffers[i].data ();
    data.inputEvents = &events;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    for (auto& buffer : buffers)
        std::fill (buffer.begin (), buffer.end (), kHostSentinel);
    outputBus.silenceFlags = 0;
    events.clear ();
    inputChanges.clearQueue ();
    outputChanges.clearQueue ();
}

void HostBlock::addNoteOn (int32 offset, int16 channel, int16 pitch, float velocity)
{
    Vst::Event event {};
    event.type = Vst::Event::kNoteOnEvent;
    // The -1 is VST's mark for a note without an ID, so a note-off is matched by channel and
    // pitch.
    event.noteOn = {channel, pitch, 0.f, velocity, 0, -1};
    addEvent (event, offset);
}

void HostBlock::addNoteOff (int32 offset, int16 channel, int16 pitch, float velocity)
{
    Vst::Event event {};
    event.type = Vst::Event::kNoteOffEvent;
    event.noteOff = {channel, pitch, velocity, -1, 0.f};
    addEvent (event, offset);
}

void HostBlock::addEvent (Vst::Event& event, int32 offset)
{
    event.sampleOffset = offset;
    events.addEvent (event);
}

void HostBlock::addPoint (Vst::ParamID id, int32 offset, Vst::ParamValue value)
{
    int32 index = 0;
    if (Vst::IParamValueQueue* queue = inputChanges.addParameterData (id, index))
        queue->addPoint (offset, value, index);
}

tresult HostBlock::process (Vst::IAudioProcessor& processor)
{
    return processor.process (data);
}

bool HostBlock::outputFinite () const
{
    for (const auto& buffer : buffers)
        for (int32 i = 0; i < data.numSamples; ++i)
            if (!std::isfinite (buffer[size_t (i)]))
                return false;
    return true;
}

bool HostBlock::outputUntouched () const
{
    // Each channel must hold the sentinel up to numSamples; a block of no frames counts as
    // untouched.
    for (int32 channel = 0; channel < kOutputChannels; ++channel)
        if (firstSampleOtherThan (channel, kHostSentinel) != data.numSamples)
            return false;
    return true;
}

int32 HostBlock::firstSampleOtherThan (int32 channel, float value) const
{
    const std::vector<float>& buffer = buffers[size_t (channel)];
    for (int32 i = 0; i < data.numSamples; ++i)
        if (buffer[size_t (i)] != value)
            return i;
    return data.numSamples;
}

} // namespace Pelmora::HostileTests
