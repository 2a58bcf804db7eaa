// BlockTranslator: one processing call's input, the host's parameter queues
// and note events, as the unit's events, written to a UnitEventSink.
//
// It owns what lives from call to call on the processing thread: the values
// waiting from calls that render nothing (unit values and controller
// values, which the controller values a state restored join), the marks of
// the unit parameters the host set (for the feedback flush: the host's value
// wins over the unit's older reports), the events those calls already
// handed to the unit, and the scratch of the queue order. Every control
// change it sends or holds is noted in the controller values (what the state
// saves, and what the unit was told). The rules (offsets, the event budget and how the queues share it,
// the waiting values) are in docs/architecture.md, "The processing call".
//
// prepare and clear run on the controller thread and may allocate; the
// rest runs on the processing thread (and in setActive, which never runs
// beside process) and neither allocates, locks nor logs.
#pragma once

#include "hostedunit/uniteventsink.h"
#include "processor/controllervalues.h"
#include "processor/midimessages.h"
#include "processor/parametermap.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <cstdint>
#include <vector>

namespace Pelmora {

class BlockTranslator
{
public:
    // Sizes the tables for the map; the map and the controller values must
    // stay until the next prepare or clear. May throw on allocation.
    void prepare (const ParameterMap& map, ControllerValues& controllerValues);
    void clear () noexcept;

    // A block that renders `frames` frames (more than 0): the waiting values
    // at frame 0, the block's parameter points, then its notes. reports: how
    // many reports the unit had made when the call began (the marks' clock).
    void translateBlock (Steinberg::Vst::IParameterChanges* changes, Steinberg::Vst::IEventList* events,
                         int32_t frames, uint64_t reports, UnitEventSink& sink);
    // A call that renders nothing while the unit renders: each queue's last
    // value waits for the next block; notes, if any, go now, after the values
    // waiting before them (at the start of the coming block).
    void holdForNextBlock (Steinberg::Vst::IParameterChanges* changes, Steinberg::Vst::IEventList* events,
                           uint64_t reports, UnitEventSink& sink);
    // A call while the unit does not render: every point and note goes to
    // the sink at once, at offset 0.
    void translateWithoutRendering (Steinberg::Vst::IParameterChanges* changes, Steinberg::Vst::IEventList* events,
                                    uint64_t reports, UnitEventSink& sink);
    // The unit stops rendering: what waits goes to the sink now, and
    // nothing counts as handed to a coming render any more.
    void releaseWaiting (UnitEventSink& sink);
    // At the start of a call while the unit renders: the controller values a
    // state restored since the last call join the waiting values (replacing
    // any that wait), those the unit has already left out.
    void takeRestoredControllerValues ();

    // Whether the host set the parameter of `entry` after the unit's report
    // number `report` was made (the unit's reports are counted from 1).
    bool hostSetSince (uint32_t entry, uint64_t report) const noexcept
    {
        return entry < hostSetAt.size () && hostSetAt[entry] >= report;
    }

    // Events the calls since the last rendered block handed to the unit.
    int32_t eventsWaitingForRender () const noexcept { return handedToComingRender; }

private:
    struct Note
    {
        MidiMessage message;
        int32_t offset;
    };
    // What one queue stands for: a unit parameter's entry, a controller's
    // message slot, or nothing this translator sends.
    struct QueueTarget
    {
        uint32_t entry {ParameterMap::kNoEntry};
        bool controller {false};
        bool sendable () const { return controller || entry != ParameterMap::kNoEntry; }
    };
    // How many points each queue sends when they do not all fit: `share`
    // (at least 1), one more for the first `extra` queues that have more,
    // and 1 for only the first `room` queues when the room holds less than
    // one point per queue.
    struct Thinning
    {
        bool active {false};
        bool onePerQueue {false};
        int32_t share {0};
        int32_t extra {0};
        int32_t queuesLeft {0};
        // The points of the next queue, which has pointCount of them.
        int32_t pointsFor (int32_t pointCount);
    };

    QueueTarget targetOf (Steinberg::Vst::IParamValueQueue& queue, int32_t position);
    // Calls visit (queue, target) for every queue that stands for something
    // this translator sends, in the host's order, and marks the unit
    // parameters among them as set by the host at `reports`.
    template <class Visit>
    void forEachSentQueue (Steinberg::Vst::IParameterChanges& changes, uint64_t reports, Visit&& visit);
    // A queue of the call: what it stands for and how many points it sends
    // at most (0 for one that stands for nothing sent).
    struct ResolvedQueue
    {
        Steinberg::Vst::IParamValueQueue* queue {nullptr};
        QueueTarget target;
        int32_t pointCount {0};
    };
    ResolvedQueue resolveQueue (Steinberg::Vst::IParameterChanges& changes, Steinberg::int32 index);
    // From the table sendParameterChanges filled, or resolved again beyond it.
    ResolvedQueue queueAt (Steinberg::Vst::IParameterChanges& changes, Steinberg::int32 index);
    Thinning planThinning (Steinberg::Vst::IParameterChanges& changes, Steinberg::int32 queueCount, int32_t room);
    int32_t collectNotes (Steinberg::Vst::IEventList* events, int32_t frames);
    int32_t sendNotes (UnitEventSink& sink);
    int32_t sendWaiting (UnitEventSink& sink, bool unitRenders);
    // A control change to the sink, noted in the controller values as what
    // the unit was told, or (while it does not render) only as the host's.
    void sendControlChange (const MidiMessage& message, int32_t offset, bool unitRenders, UnitEventSink& sink);
    void holdControllerValue (uint16_t slot, uint8_t value);
    void sendParameterChanges (Steinberg::Vst::IParameterChanges* changes, int32_t frames, int32_t room,
                               uint64_t reports, bool unitRenders, UnitEventSink& sink);
    void holdParameterChanges (Steinberg::Vst::IParameterChanges* changes, uint64_t reports);

    const ParameterMap* map {nullptr};
    ControllerValues* controllers {nullptr};
    // The queues of the call being translated, by position; until the next
    // one, they predict the entries its look-ups find.
    std::vector<ResolvedQueue> resolvedQueues;
    // Per entry: the unit's report count when the host last set it.
    std::vector<uint64_t> hostSetAt;
    // Unit values waiting, per entry, and the entries in arrival order.
    std::vector<float> waitingValue;
    std::vector<uint8_t> waiting;
    std::vector<uint32_t> waitingEntries;
    int32_t waitingEntryCount {0};
    // Controller values waiting, per channel and controller number.
    std::vector<int16_t> waitingControllerByte; // -1: none
    std::vector<uint16_t> waitingControllers;
    int32_t waitingControllerCount {0};
    // The block's notes, made before its points are sent so that the budget
    // counts only the notes that reach the unit.
    std::vector<Note> notes;
    int32_t noteCount {0};
    int32_t handedToComingRender {0};
};

} // namespace Pelmora
