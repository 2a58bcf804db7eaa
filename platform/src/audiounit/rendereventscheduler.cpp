#include "rendereventscheduler.h"

#include <algorithm>
#include <cstring>

namespace Pelmora::platform::internal {

namespace {

constexpr uint64_t kImmediateMask = 0xffffffff00000000ull;
// The platform documents AUEventSampleTimeImmediate plus an offset only for
// offsets below 4096 (the usual render-cycle limit). A larger offset is not
// an immediate time: the value reads as the plain (very early) negative time
// it is, and the event goes late to frame 0, as a real unit may place it.
constexpr uint64_t kMaxImmediateOffset = 4095;

bool isImmediate (AUEventSampleTime time) noexcept
{
    const auto bits = static_cast<uint64_t> (time);
    return (bits & kImmediateMask) == kImmediateMask && (bits & ~kImmediateMask) <= kMaxImmediateOffset;
}

} // namespace

AUEventSampleTime resolveImmediateTime (AUEventSampleTime time, AUEventSampleTime blockStart) noexcept
{
    if (!isImmediate (time))
        return time;
    const auto offset = static_cast<AUEventSampleTime> (static_cast<uint64_t> (time) & ~kImmediateMask);
    return blockStart + offset;
}

std::optional<AUAudioFrameCount> frameInBlock (AUEventSampleTime time, AUEventSampleTime blockStart,
                                               AUAudioFrameCount frameCount) noexcept
{
    if (time >= blockStart)
    {
        // The difference of the two can exceed the signed range; as
        // unsigned it is exact because time >= blockStart.
        const uint64_t distance = static_cast<uint64_t> (time) - static_cast<uint64_t> (blockStart);
        if (distance < frameCount)
            return static_cast<AUAudioFrameCount> (distance);
        return std::nullopt;
    }
    // Earlier than the block: a host counting from the block start, or late.
    if (time >= 0 && time < static_cast<AUEventSampleTime> (frameCount))
        return static_cast<AUAudioFrameCount> (time);
    return AUAudioFrameCount {0};
}

void RenderEventScheduler::prepare (uint32_t capacity)
{
    pending.assign (capacity, PendingEvent {});
    nodes.assign (capacity, AURenderEvent {});
    sortKeys.assign (capacity, 0);
    count = 0;
}

void RenderEventScheduler::clear () noexcept
{
    count = 0;
}

bool RenderEventScheduler::enqueue (AUEventSampleTime time, const AURenderEvent& event) noexcept
{
    if (count >= pending.size ())
        return false;
    pending[count++] = PendingEvent {time, event};
    return true;
}

bool RenderEventScheduler::scheduleParameter (AUEventSampleTime time, AUAudioFrameCount rampDuration,
                                              AUParameterAddress address, AUValue value) noexcept
{
    AURenderEvent event {};
    event.parameter.eventType = rampDuration > 0 ? AURenderEventParameterRamp : AURenderEventParameter;
    event.parameter.rampDurationSampleFrames = rampDuration;
    event.parameter.parameterAddress = address;
    event.parameter.value = value;
    return enqueue (time, event);
}

bool RenderEventScheduler::scheduleMIDI (AUEventSampleTime time, uint8_t cable, NSInteger length,
                                         const uint8_t* bytes) noexcept
{
    if (!bytes || length <= 0 || length > static_cast<NSInteger> (kMaxMIDIMessageLength))
        return false;
    AURenderEvent event {};
    event.MIDI.eventType = AURenderEventMIDI;
    event.MIDI.length = static_cast<uint16_t> (length);
    event.MIDI.cable = cable;
    std::memcpy (event.MIDI.data, bytes, static_cast<size_t> (length));
    return enqueue (time, event);
}

const AURenderEvent* RenderEventScheduler::takeEventsForBlock (AUEventSampleTime blockStart,
                                                               AUAudioFrameCount frameCount) noexcept
{
    // A block without frames has no place for an event: all of them wait.
    if (frameCount == 0)
        return nullptr;

    // One pass: events of this block move to the nodes (in scheduling
    // order, which the node index keeps), the others close up in place.
    uint32_t taken = 0;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        PendingEvent& entry = pending[i];
        entry.time = resolveImmediateTime (entry.time, blockStart);
        if (const auto frame = frameInBlock (entry.time, blockStart, frameCount))
        {
            AURenderEvent& node = nodes[taken];
            node = entry.event;
            node.head.eventSampleTime = blockStart + static_cast<AUEventSampleTime> (*frame);
            sortKeys[taken] = (static_cast<uint64_t> (*frame) << 32) | taken;
            ++taken;
        }
        else
        {
            if (kept != i)
                pending[kept] = entry;
            ++kept;
        }
    }
    count = kept;
    if (taken == 0)
        return nullptr;

    // The keys are unique (the node index is part of them), so the unstable
    // sort gives the stable order; it sorts in place without allocating.
    std::sort (sortKeys.begin (), sortKeys.begin () + taken);
    for (uint32_t k = 0; k < taken; ++k)
    {
        AURenderEvent& node = nodes[sortKeys[k] & 0xffffffffu];
        node.head.next = k + 1 < taken ? &nodes[sortKeys[k + 1] & 0xffffffffu] : nullptr;
    }
    return &nodes[sortKeys[0] & 0xffffffffu];
}

} // namespace Pelmora::platform::internal
