// One block's input for the plug-in, in the SDK's host-side lists: note
// events in an EventList, and controller, pressure and pitch-bend values as
// points in a ParameterChanges list on the parameters the plug-in's MIDI
// mapping names, each at its sample offset in the block.
#pragma once

#include "rendersupport/blockscheduler.h"
#include "rendersupport/hostmessages.h"

#include "public.sdk/source/vst/hosting/eventlist.h"
#include "public.sdk/source/vst/hosting/parameterchanges.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Pelmora::render {

// A parameter's value given before the render (--set, --preset).
struct ParameterValue
{
    Steinberg::Vst::ParamID id = 0;
    double normalized = 0.0;
};

// The event input bus the notes arrive on.
constexpr Steinberg::int32 kNoteEventBus = 0;

class HostEventLists
{
public:
    // Sized once so that filling a block does not allocate: room for
    // maxEventsPerBlock note events and parameterQueues distinct parameters.
    HostEventLists (size_t maxEventsPerBlock, Steinberg::int32 parameterQueues);

    // Empties both lists, then adds the block's events in order. Events the
    // mapping does not claim (and polyphonic pressure) send nothing. The
    // controllers of a parameter-number message on one channel (select, data
    // entry) go at offsets one frame apart at least, within the block's
    // blockFrames: the unit takes them in time order, so each keeps its
    // place, where two points of one parameter at one offset would leave only
    // the later.
    void fill (const std::vector<Pelmora::render::ScheduledEvent>& block,
               const Pelmora::render::MidiMappingLookup& lookup, int32_t blockFrames);

    // Empties both lists, then adds each value as a point at offset 0.
    void fill (const std::vector<ParameterValue>& values);

    Steinberg::Vst::EventList& events () { return eventList; }
    Steinberg::Vst::ParameterChanges& parameterChanges () { return changes; }

    int64_t noteEventsSent () const { return notesSent; }
    int64_t parameterPointsSent () const { return pointsSent; }

private:
    void addNote (const Pelmora::render::HostMessage& message, int32_t sampleOffset);
    void addParameterPoint (const Pelmora::render::HostMessage& message, int32_t sampleOffset);

    Steinberg::Vst::EventList eventList;
    Steinberg::Vst::ParameterChanges changes;
    int64_t notesSent = 0;
    int64_t pointsSent = 0;
};

} // namespace Pelmora::render
