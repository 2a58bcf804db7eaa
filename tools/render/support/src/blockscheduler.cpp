#include "rendersupport/blockscheduler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Pelmora::render {
namespace {

// Far beyond any render, and far from int64 overflow when a block start is
// added to it.
constexpr double kLatestSamplePosition = 4.0e18;

} // namespace

int64_t samplePosition (double timeSeconds, double sampleRate)
{
    const double position = timeSeconds * sampleRate;
    if (!(position > 0.0)) // also NaN
        return 0;
    return std::llround (std::min (position, kLatestSamplePosition));
}

int64_t framesForDuration (double seconds, double sampleRate)
{
    const double frames = seconds * sampleRate;
    if (!(frames > 0.0))
        return 0;
    return static_cast<int64_t> (std::ceil (std::min (frames, kLatestSamplePosition)));
}

BlockScheduler::BlockScheduler (const std::vector<MidiEvent>& eventList, double sampleRate, int32_t blockFrameLimit)
: events (eventList), maxBlockFrames (std::max<int32_t> (blockFrameLimit, 1))
{
    positions.reserve (events.size ());
    for (const MidiEvent& event : events)
        positions.push_back (samplePosition (event.timeSeconds, sampleRate));
    order.resize (events.size ());
    std::iota (order.begin (), order.end (), size_t {0});
    std::stable_sort (order.begin (), order.end (),
                      [this] (size_t a, size_t b) { return positions[a] < positions[b]; });

    // Largest count in any window [p, p + maxBlockFrames) that starts at an
    // event; a window that starts elsewhere holds no more than the one that
    // starts at its first event.
    size_t windowEnd = 0;
    for (size_t first = 0; first < order.size (); ++first)
    {
        const int64_t limit = positions[order[first]] + this->maxBlockFrames;
        windowEnd = std::max (windowEnd, first);
        while (windowEnd < order.size () && positions[order[windowEnd]] < limit)
            ++windowEnd;
        maxPerBlock = std::max (maxPerBlock, windowEnd - first);
    }
}

void BlockScheduler::nextBlock (int32_t blockFrames, std::vector<ScheduledEvent>& out)
{
    out.clear ();
    const int32_t frames = std::clamp (blockFrames, int32_t {0}, maxBlockFrames);
    const int64_t blockEnd = nextFrame + frames;
    while (cursor < order.size ())
    {
        const size_t index = order[cursor];
        const int64_t position = positions[index];
        if (position >= blockEnd)
            break;
        // Positions are never behind the block: every earlier one was
        // delivered by an earlier block.
        out.push_back ({&events[index], static_cast<int32_t> (position - nextFrame)});
        ++cursor;
    }
    nextFrame = blockEnd;
}

} // namespace Pelmora::render
