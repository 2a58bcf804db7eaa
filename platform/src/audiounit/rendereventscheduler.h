// The queue behind a unit's scheduleParameterBlock and scheduleMIDIEventBlock.
//
// Events wait in a fixed-size table until the render call whose block they
// fall into takes them; that call gets them as a list of AURenderEvent nodes,
// in time order, from storage the scheduler owns. Everything is allocated by
// prepare(); scheduling and taking never allocate and never lock. Scheduling
// and taking run on the render thread, one after the other, so the scheduler
// needs no synchronisation of its own.
#pragma once

#include "platform/auaudiounit.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Pelmora::platform::internal {

// Turns a time flagged with AUEventSampleTimeImmediate into the absolute
// time it stands for in a block starting at blockStart; other times pass.
AUEventSampleTime resolveImmediateTime (AUEventSampleTime time, AUEventSampleTime blockStart) noexcept;

// The frame of the block [blockStart, blockStart + frameCount) where an
// event at the (resolved) time belongs, or nothing while it lies beyond it.
std::optional<AUAudioFrameCount> frameInBlock (AUEventSampleTime time, AUEventSampleTime blockStart,
                                               AUAudioFrameCount frameCount) noexcept;

class RenderEventScheduler
{
public:
    static constexpr uint32_t kMaxMIDIMessageLength = 3;

    // Makes room for `capacity` waiting events (and as many nodes) and
    // empties the queue. May allocate; never called while rendering.
    void prepare (uint32_t capacity);
    // Forgets every waiting event.
    void clear () noexcept;

    // Each answers false, queueing nothing, when the queue is full (or, for
    // MIDI, when the message is empty or longer than kMaxMIDIMessageLength).
    bool scheduleParameter (AUEventSampleTime time, AUAudioFrameCount rampDuration, AUParameterAddress address,
                            AUValue value) noexcept;
    bool scheduleMIDI (AUEventSampleTime time, uint8_t cable, NSInteger length, const uint8_t* bytes) noexcept;

    // Removes the events that fall into the block and links them in time
    // order (scheduling order for equal frames), each with its absolute
    // sample time. The list stays valid until the next call; null when the
    // block has no events.
    const AURenderEvent* takeEventsForBlock (AUEventSampleTime blockStart, AUAudioFrameCount frameCount) noexcept;

    uint32_t pendingCount () const noexcept { return count; }
    uint32_t capacity () const noexcept { return static_cast<uint32_t> (pending.size ()); }

private:
    struct PendingEvent
    {
        AUEventSampleTime time; // as scheduled, until a block resolves an immediate time
        AURenderEvent event;
    };

    bool enqueue (AUEventSampleTime time, const AURenderEvent& event) noexcept;

    std::vector<PendingEvent> pending; // the first `count` entries wait, in scheduling order
    uint32_t count {0};
    std::vector<AURenderEvent> nodes; // the list handed to the last render
    std::vector<uint64_t> sortKeys;   // frame << 32 | node index
};

} // namespace Pelmora::platform::internal
