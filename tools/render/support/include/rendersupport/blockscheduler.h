// Hands an event list to a block-based render loop.
//
// Each event is placed on the sample grid once, at round(time × sampleRate)
// (halves away from zero; negative or invalid times count as 0), so its
// position does not depend on the block size. A block that starts at frame s
// and holds n frames receives exactly the events whose sample position p has
// s <= p < s + n, each with the offset p - s, ordered by position and, for
// equal positions, in the list's order. Every event is delivered once, in
// the block that contains its position.
#pragma once

#include "rendersupport/midievent.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pelmora::render {

struct ScheduledEvent
{
    const MidiEvent* event; // points into the list given to the scheduler
    int32_t sampleOffset;   // 0 <= offset < the block's frame count
};

// The sample position of a time in seconds, as the scheduler computes it.
int64_t samplePosition (double timeSeconds, double sampleRate);

// The number of frames that cover a duration (rounded up, at least 0).
int64_t framesForDuration (double seconds, double sampleRate);

class BlockScheduler
{
public:
    // eventList must stay alive and unchanged while the scheduler is used.
    // blockFrameLimit (at least 1) is the largest frame count nextBlock will
    // be asked for.
    BlockScheduler (const std::vector<MidiEvent>& eventList, double sampleRate, int32_t blockFrameLimit);
    // The scheduler keeps a reference: a temporary list would dangle.
    BlockScheduler (std::vector<MidiEvent>&&, double, int32_t) = delete;

    // Fills out (cleared first) with the events of the next blockFrames
    // frames and moves on by that many frames. blockFrames is clamped to
    // 0..maxBlockFrames. Once out has been reserved with
    // maxEventsPerBlock (), the calls never reallocate it.
    void nextBlock (int32_t blockFrames, std::vector<ScheduledEvent>& out);

    // The most events that any run of maxBlockFrames consecutive frames
    // holds, so a bound for every block the scheduler can hand out.
    size_t maxEventsPerBlock () const { return maxPerBlock; }

    int64_t blockStartFrame () const { return nextFrame; }
    size_t eventsDelivered () const { return cursor; }
    bool allDelivered () const { return cursor == order.size (); }

private:
    const std::vector<MidiEvent>& events;
    std::vector<int64_t> positions; // the sample position of each event
    std::vector<size_t> order;      // event indices by position, stable
    int32_t maxBlockFrames;
    size_t maxPerBlock = 0;
    size_t cursor = 0;
    int64_t nextFrame = 0;
};

} // namespace Pelmora::render
