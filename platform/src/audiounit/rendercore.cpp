/*
 * Gates a unit's render and scheduling calls on one atomic flag and passes queued events to the
 * unit's internal block. Scheduling calls fill the queue; a render call takes out what falls into
 * its block and hands it on as a linked list. Preparing must come first, since until then every
 * call is refused.
 */
#include "rendercore.h"

#include <cmath>

namespace Pelmora::platform::internal {

namespace {

// Keeps block starts (and the offsets added to them) far from overflow.
constexpr double kLargestBlockStart = 4611686018427387904.0; // 2^62

} // namespace

AUEventSampleTime blockStartTime (const AudioTimeStamp& timestamp) noexcept
{
    const double sampleTime = timestamp.mSampleTime;
    // NaN passes any magnitude comparison, hence the separate finiteness test; casting an
    // out-of-range double would be undefined.
    if (!std::isfinite (sampleTime) || std::fabs (sampleTime) >= kLargestBlockStart)
        return 0;
    // Truncates toward zero: 512.75 becomes 512.
    return static_cast<AUEventSampleTime> (sampleTime);
}

void RenderCore::prepare (AUInternalRenderBlock internalRenderBlock, AUAudioFrameCount maximumFrames)
{
    allocated.store (false, std::memory_order_release);
    if (scheduler.capacity () != kEventCapacity)
        scheduler.prepare (kEventCapacity);
    // Needed even when the capacity matches, because the skipped prepare would leave old events
    // queued.
    scheduler.clear ();
    internalBlock = std::move (internalRenderBlock);
    maxFrames = maximumFrames;
    allocated.store (true, std::memory_order_release);
}

void RenderCore::release () noexcept
{
    allocated.store (false, std::memory_order_release);
    // The unit's internal block may refer to the unit itself; it goes with
    // the resources. The queue's storage stays for the next allocation.
    internalBlock.reset ();
    scheduler.clear ();
}

AUAudioUnitStatus RenderCore::render (AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                                      AUAudioFrameCount frameCount, NSInteger outputBusNumber,
                                      AudioBufferList* outputData, AURenderPullInputBlock pullInputBlock) noexcept
{
    if (!isAllocated ())
        return kAudioUnitErr_Uninitialized;
    if (frameCount > maxFrames)
        return kAudioUnitErr_TooManyFramesToProcess;
    if (!timestamp)
        return kAudioUnitErr_InvalidParameter;

    // Taken only after all checks, so a refused render leaves its events waiting. With start 1000
    // and 512 frames, an event at 1511 is taken and one at 1512 stays.
    const AURenderEvent* events = scheduler.takeEventsForBlock (blockStartTime (*timestamp), frameCount);
    return internalBlock (actionFlags, timestamp, frameCount, outputBusNumber, outputData, events, pullInputBlock);
}

bool RenderCore::scheduleParameter (AUEventSampleTime time, AUAudioFrameCount rampDuration,
                                    AUParameterAddress address, AUValue value) noexcept
{
    // False means either released or queue full.
    return isAllocated () && scheduler.scheduleParameter (time, rampDuration, address, value);
}

bool RenderCore::scheduleMIDI (AUEventSampleTime time, uint8_t cable, NSInteger length, const uint8_t* bytes) noexcept
{
    return isAllocated () && scheduler.scheduleMIDI (time, cable, length, bytes);
}

} // namespace Pelmora::platform::internal
