// The render state of one AUAudioUnit, shared by the unit, the blocks it
// hands out and its buses.
//
// The unit prepares it when render resources are allocated (caching its
// internalRenderBlock and the maximum frame count, sizing the event queue)
// and releases it when they are deallocated or the unit is destroyed. The
// blocks hold it by shared_ptr, so one called after either does no harm: it
// finds the core released and refuses. Preparing and releasing run on the
// unit's controlling thread and never while a block is being called (the
// host's call order keeps them apart); the allocated flag is published with
// release ordering so a render thread sees a complete preparation.
#pragma once

#include "rendereventscheduler.h"

#include "common/unitprofile.h"

#include "platform/auaudiounit.h"

#include <atomic>
#include <cstdint>

namespace Pelmora::platform::internal {

class RenderCore
{
public:
    static constexpr auto kEventCapacity = uint32_t (UnitProfile::kEventsPerRender);

    // May allocate (the event queue, on first use); empties the queue.
    void prepare (AUInternalRenderBlock internalRenderBlock, AUAudioFrameCount maximumFrames);
    void release () noexcept;
    bool isAllocated () const noexcept { return allocated.load (std::memory_order_acquire); }

    // What the unit's three blocks do; none allocates or locks.
    AUAudioUnitStatus render (AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                              AUAudioFrameCount frameCount, NSInteger outputBusNumber, AudioBufferList* outputData,
                              AURenderPullInputBlock pullInputBlock) noexcept;
    bool scheduleParameter (AUEventSampleTime time, AUAudioFrameCount rampDuration, AUParameterAddress address,
                            AUValue value) noexcept;
    bool scheduleMIDI (AUEventSampleTime time, uint8_t cable, NSInteger length, const uint8_t* bytes) noexcept;

private:
    std::atomic<bool> allocated {false};
    AUAudioFrameCount maxFrames {0};
    AUInternalRenderBlock internalBlock;
    RenderEventScheduler scheduler;
};

// The sample time of a block's first frame as an event time; 0 for a time
// stamp whose sample time is not a usable number.
AUEventSampleTime blockStartTime (const AudioTimeStamp& timestamp) noexcept;

} // namespace Pelmora::platform::internal
