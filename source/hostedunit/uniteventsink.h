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

class UnitEventSink
{
public:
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
