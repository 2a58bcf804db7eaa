// What the HostedUnit's calls came to, for the callers that must know: the
// load, the full state each way, and scheduling an event for the coming
// render.
#pragma once

#include <cstdint>
#include <string>

namespace Pelmora {

enum class LoadStatus : uint8_t
{
    loaded,              // the unit is usable
    instantiationFailed, // the registry or the unit gave an error, or nothing
    tooOld,              // the unit's version is one that is refused
    timedOut,            // no answer within the limit; a unit that comes later is dropped
};

struct LoadResult
{
    LoadStatus status {LoadStatus::instantiationFailed};
    // Why the unit is not loaded, in the words the processor reports;
    // empty when it is.
    std::string message;

    bool loaded () const noexcept { return status == LoadStatus::loaded; }
};

// The full state, saved to a blob or restored from one.
enum class StateStatus : uint8_t
{
    done,           // saved into the blob, or handed to the unit
    noUnit,         // no unit is loaded: the blob saved is empty, a restore changes nothing
    noState,        // the unit has no state (the blob saved is empty), or the blob restored is empty
    unitFailed,     // the unit threw when asked for its state (the blob saved is empty) or given it
    notWritable,    // the unit's state is not a property list the platform writes; the blob is empty
    unreadable,     // the blob is not a property list the platform reads
    notADictionary, // the blob is a property list, but not a dictionary: the unit is not given it
};

struct StateResult
{
    StateStatus status {StateStatus::noUnit};
    // The platform's words (its error's description) for notWritable and
    // unreadable; empty otherwise.
    std::string errorText;
};

// Scheduling one event for the coming render. Returned on the processing
// thread: a plain value, made without allocating.
enum class ScheduleStatus : uint8_t
{
    queued,    // in the unit's queue for the coming render
    applied,   // no render resources: the parameter took the value at once
    queueFull, // the unit did not queue it: its queue for this render is full (the
               // platform's units refuse a MIDI message longer than 3 bytes the same way)
    dropped,   // nothing took it: no unit, no tree or no such parameter, a MIDI message
               // without render resources, or no bytes
};

} // namespace Pelmora
