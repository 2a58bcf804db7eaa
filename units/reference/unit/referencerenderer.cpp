#include "referencerenderer.h"

#include <algorithm>
#include <cmath>

namespace Pelmora::reference {

namespace {

using namespace platform;

// Keeps block starts far from overflow, as the platform's scheduler does.
constexpr double kLargestBlockStart = 4611686018427387904.0; // 2^62

AUEventSampleTime blockStartOf (const AudioTimeStamp& timestamp) noexcept
{
    const double sampleTime = timestamp.mSampleTime;
    if (!std::isfinite (sampleTime) || std::fabs (sampleTime) >= kLargestBlockStart)
        return 0;
    return static_cast<AUEventSampleTime> (sampleTime);
}

// The frame of the block where an event belongs; the platform hands over
// only events of the block, the clamp keeps a stray one inside it.
uint32_t frameOf (AUEventSampleTime eventTime, AUEventSampleTime blockStart, uint32_t frameCount) noexcept
{
    if (eventTime <= blockStart)
        return 0;
    const uint64_t distance = static_cast<uint64_t> (eventTime) - static_cast<uint64_t> (blockStart);
    return static_cast<uint32_t> (std::min<uint64_t> (distance, frameCount));
}

} // namespace

ReferenceRenderer::ReferenceRenderer (std::shared_ptr<UnitParameters> unitParameters)
: parameters (std::move (unitParameters))
{
    // The engine starts from the tree's values, which may already differ
    // from the defaults.
    ParameterValues initial {};
    for (int i = 0; i < kParameterCount; ++i)
        initial[static_cast<size_t> (i)] = parameters->handover ().value (i);
    engine.setParameterValues (initial);
}

void ReferenceRenderer::prepare (double sampleRate, AUAudioFrameCount maxFrames, AVAudioChannelCount channels)
{
    const uint32_t window = std::min (maxFrames, kWindowFrames);
    const uint32_t lent = std::min (maxFrames, kMaxLentFrames);
    windowFrames = window;
    left.assign (window, 0.f);
    right.assign (window, 0.f);
    lentSamples.assign (static_cast<size_t> (lent) * channels, 0.f);
    lentStorage = {lentSamples.data (), channels, lent};
    maximumFrames = maxFrames;
    engine.prepare (sampleRate, static_cast<int> (window));
}

void ReferenceRenderer::release ()
{
    maximumFrames = 0;
    windowFrames = 0;
    lentStorage = {};
    left = {};
    right = {};
    lentSamples = {};
    engine.reset ();
}

AUAudioUnitStatus ReferenceRenderer::render (const AudioTimeStamp& timestamp, AUAudioFrameCount frameCount,
                                             NSInteger outputBusNumber, AudioBufferList* outputData,
                                             const AURenderEvent* events) noexcept
{
    takeChangedValues ();
    if (frameCount > maximumFrames)
        return kAudioUnitErr_TooManyFramesToProcess;

    // Rendering without a place for the audio still plays the block's
    // events, so that no note-off is lost.
    BlockProgress block {outputBusNumber == 0 ? outputData : nullptr, 0, 0};
    if (block.output)
        lendStorage (*block.output, frameCount, lentStorage);

    const AUEventSampleTime blockStart = blockStartOf (timestamp);
    for (const AURenderEvent* event = events; event; event = event->head.next)
    {
        renderUpTo (block, frameOf (event->head.eventSampleTime, blockStart, frameCount));
        applyEvent (*event);
    }
    renderUpTo (block, frameCount);
    flushWindow (block);

    if (!block.output)
        return kAudioUnitErr_InvalidParameter;
    settleByteSizes (*block.output, frameCount);
    return noErr;
}

void ReferenceRenderer::renderUpTo (BlockProgress& block, uint32_t frame) noexcept
{
    while (block.position < frame)
    {
        const uint32_t inWindow = block.position - block.windowStart;
        const uint32_t frames = std::min (frame - block.position, windowFrames - inWindow);
        float* channels[] {left.data () + inWindow, right.data () + inWindow};
        engine.render (channels, 2, static_cast<int> (frames));
        block.position += frames;
        if (block.position - block.windowStart == windowFrames)
            flushWindow (block);
    }
}

void ReferenceRenderer::flushWindow (BlockProgress& block) noexcept
{
    const uint32_t frames = block.position - block.windowStart;
    if (block.output && frames > 0)
        writeOutputFrames (*block.output, left.data (), right.data (), block.windowStart, frames);
    block.windowStart = block.position;
}

void ReferenceRenderer::takeChangedValues () noexcept
{
    parameters->handover ().takeChanges ([this] (int index, float value) {
        if (index != kPreset)
        {
            engine.setParameter (kParameterTable[static_cast<size_t> (index)].address, value);
            return;
        }
        // A preset chosen through the tree has stored its values already
        // (they are marked too), and one from a saved state must not
        // override the state's own: the preset's value is stored alone.
        ParameterValues all = engine.parameterValues ();
        all[kPreset] = value;
        engine.setParameterValues (all);
    });
}

void ReferenceRenderer::applyEvent (const AURenderEvent& event) noexcept
{
    switch (event.head.eventType)
    {
        case AURenderEventParameter:
        case AURenderEventParameterRamp:
            // The engine smooths every change, so a ramp goes to its value
            // at once and the smoothing makes the ramp.
            applyScheduledValue (event.parameter.parameterAddress, event.parameter.value);
            break;
        case AURenderEventMIDI:
            engine.handleMidi (event.MIDI.data, std::min<int> (event.MIDI.length, sizeof (event.MIDI.data)));
            break;
        default: break;
    }
}

void ReferenceRenderer::applyScheduledValue (AUParameterAddress address, AUValue value) noexcept
{
    const int index = parameterIndex (address);
    if (index < 0 || std::isnan (value))
        return;
    const float constrained = constrainParameterValue (kParameterTable[static_cast<size_t> (index)], value);
    engine.setParameter (address, constrained);
    parameters->handover ().storeApplied (index, constrained);
    if (index == kPreset)
        parameters->presetAppliedInRender (static_cast<int> (constrained));
}

} // namespace Pelmora::reference
