// UnitEventSink: where one processing call's events for the unit go, each
// at a frame offset into the block about to be rendered. HostedUnit is the
// real one; the block translator's tests record what reaches theirs.
//
// Called on the processing thread only: an implementation must not
// allocate, block, log or send platform messages. Each call answers what
// became of the event (hostedunitstatus.h).
#pragma once

#include "hostedunitstatus.h"

#include <cstdint>

namespace Pelmora {

// The unit's own parameter schedule for the block about to be rendered: a
// call into the unit's schedule block and the event time the block starts
// at. A host driving the unit itself makes one call into that block per
// value; the processing call fetches the lane once per block, so that each
// of its points costs little more (no look-up, no check that the unit
// renders).
struct ParameterLane
{
    using Schedule = bool (*) (void* context, int64_t eventTime, uint64_t address, float value);
    Schedule schedule {nullptr};
    void* context {nullptr};
    // Early enough that adding any int32 offset cannot overflow.
    int64_t blockStart {0};

    explicit operator bool () const noexcept { return schedule != nullptr; }
    // What scheduleParameter does while the unit renders, for an offset
    // into the block (0 ... frames - 1).
    ScheduleStatus scheduleParameter (uint64_t address, int32_t offset, float value) const
    {
        return schedule (context, blockStart + offset, address, value) ? ScheduleStatus::queued
                                                                       : ScheduleStatus::queueFull;
    }
};

class UnitEventSink
{
public:
    // The lane for the coming block while the unit renders; an empty one
    // otherwise (scheduleParameter then decides what becomes of a value).
    virtual ParameterLane parameterLane () noexcept = 0;
    // The unit parameter at `address` takes `value` (in the unit's range)
    // `offset` frames into the block.
    virtual ScheduleStatus scheduleParameter (uint64_t address, int32_t offset, float value) = 0;
    // One MIDI message, `length` bytes read during the call, `offset`
    // frames into the block.
    virtual ScheduleStatus scheduleMIDI (const uint8_t* bytes, int32_t length, int32_t offset) = 0;

protected:
    UnitEventSink () = default;
    UnitEventSink (const UnitEventSink&) = default;
    UnitEventSink& operator= (const UnitEventSink&) = default;
    ~UnitEventSink () = default;
};

} // namespace Pelmora
