/*
 * Turns one processing call's parameter queues and note events into events on a sink, choosing
 * between a rendered block, a call that must wait for the next block, and a unit that does not
 * render. For a block, notes are collected first so that their number is known, then waiting
 * values, parameter points and notes go out in that order. When the points exceed the room left, a
 * first pass over the queues counts them and a plan shares the room out before a second pass
 * sends. Calls that hold values keep one per parameter or controller slot, and the next send
 * empties those lists. The tables are sized in prepare, so the other calls only index into them.
 */
#include "processor/blocktranslator.h"

#include "common/hostmisbehaviour.h"
#include "common/unitprofile.h"
#include "processor/controllerparameters.h"

#include <algorithm>
#include <limits>

namespace Pelmora {

using namespace Steinberg;

namespace {

constexpr int32_t kAtBlockStart = 0;
// Given as the frame count, this makes offsetInBlock return 0 for whatever offset the host gave,
// without a report.
constexpr int32_t kNoFrames = 0;
constexpr int32_t kUnlimitedRoom = std::numeric_limits<int32_t>::max ();

// Controller messages by channel and controller number.
constexpr uint32_t kControllerNumbers = 128;
constexpr uint32_t kControllerSlots = uint32_t (kMidiChannelCount) * kControllerNumbers;
constexpr uint8_t kLargestControllerNumber = 127;
// Outside the 0 ... 127 of a MIDI data byte, so a waiting value of 0 stays distinct from no value.
// This is why the table holds int16_t and not uint8_t.
constexpr int16_t kNoByte = -1;

// The reports of a point outside its block or its range, kept out of line:
// the processing call checks every point, and hosts rarely break the rules.
[[gnu::cold, gnu::noinline]] int32_t clampedIntoBlock (int32_t sampleOffset, int32_t frames)
{
    reportHostMisbehaviour ("an event or parameter point with a sampleOffset outside its block");
    // Needs frames above 0, which offsetInBlock checks first. In a block of 64 frames, offset -3
    // becomes 0 and offset 64 becomes 63.
    return sampleOffset < 0 ? 0 : frames - 1;
}

[[gnu::cold, gnu::noinline]] void reportValueOutsideRange ()
{
    reportHostMisbehaviour ("a parameter point with a normalized value outside 0 ... 1");
}

// The offset clamped into a block of `frames` frames (0 for a block without
// frames).
inline int32_t offsetInBlock (int32_t sampleOffset, int32_t frames)
{
    // One unsigned comparison tests both ends: a negative offset such as -1 turns into 4294967295
    // and fails like one that is too large. With 0 frames nothing passes.
    if (uint32_t (sampleOffset) < uint32_t (frames))
        return sampleOffset;
    return frames > 0 ? clampedIntoBlock (sampleOffset, frames) : 0;
}

// Reports a point's normalized value outside 0 ... 1 (NaN included); the
// conversions then clamp it.
inline void checkNormalizedValue (Vst::ParamValue value)
{
    // Written as a negated "inside" test because NaN fails both comparisons; testing for below 0
    // or above 1 would let NaN through unreported.
    if (!(value >= 0.0 && value <= 1.0))
        reportValueOutsideRange ();
}

[[gnu::cold, gnu::noinline]] float unitValueOutsideRange (Vst::ParamValue value, const ConversionConstants& c)
{
    reportValueOutsideRange ();
    return normalizedToUnit (value, c);
}

// A point's unit value, its normalized value checked once on the way.
inline float unitValueOf (Vst::ParamValue value, const ConversionConstants& c)
{
    if (value >= 0.0 && value <= 1.0) [[likely]]
        return normalizedToUnitWithin (value, c);
    return unitValueOutsideRange (value, c);
}

// Reports a note event's pitch outside 0 ... 127 (the note is dropped) or
// velocity outside 0 ... 1 (it is clamped).
void checkNoteFields (int16 pitch, float velocity)
{
    // Only reports. Whether the note is dropped is decided by makeNoteMessage, whose result
    // collectNotes checks.
    if (pitch < 0 || pitch > 127)
        reportHostMisbehaviour ("a note event with a pitch outside 0 ... 127");
    if (!(velocity >= 0.f && velocity <= 1.f))
        reportHostMisbehaviour ("a note event with a velocity outside 0 ... 1");
}

bool sendsControlChanges (Vst::ParamID id)
{
    // The low byte of the id is the controller number. Numbers from 128 up do not fit a control
    // change's data byte and would run into the next channel's slots.
    return isControllerParameterId (id) && (id & 0xFF) <= kLargestControllerNumber;
}

uint16_t controllerSlotOf (Vst::ParamID id)
{
    // Channel 2, controller 7 gives 2 * 128 + 7 = 263. sendWaiting undoes this with a division and
    // a remainder by 128, so the two must change together.
    return uint16_t (((id >> 8) & 0xF) * kControllerNumbers + (id & 0xFF));
}

int32_t pointCountOf (Vst::IParamValueQueue& queue)
{
    // A negative count from the host is taken as an empty queue, so the sums and loops built on it
    // need no check of their own.
    return std::max (queue.getPointCount (), int32 (0));
}

// The last point the queue can give, if any.
bool lastPointOf (Vst::IParamValueQueue& queue, int32_t pointCount, int32& offset, Vst::ParamValue& value)
{
    // Goes backwards, so when the host fails to give the final point the nearest earlier one
    // stands in. offset and value mean something only when this returns true.
    for (int32 point = pointCount - 1; point >= 0; --point)
        if (queue.getPoint (point, offset, value) == kResultOk)
            return true;
    return false;
}

// Calls send (offset, value) for `sending` of the queue's pointCount points:
// all of them, only the last one it can give, or that many evenly spaced,
// ending with the last.
template <class Send>
void forEachPointSent (Vst::IParamValueQueue& queue, int32_t pointCount, int32_t sending, Send&& send)
{
    int32 offset = 0;
    Vst::ParamValue value = 0.0;
    if (sending == pointCount)
    {
        for (int32 point = 0; point < pointCount; ++point)
            if (queue.getPoint (point, offset, value) == kResultOk)
                send (offset, value);
        return;
    }
    // The single point is searched for, not indexed, so one unreadable point at the end does not
    // cost the queue its value.
    if (sending == 1)
    {
        if (lastPointOf (queue, pointCount, offset, value))
            send (offset, value);
        return;
    }
    // With 10 points and 4 to send, the indices are 1, 4, 6 and 9. Since sending is below
    // pointCount here, no index comes twice, and the last is pointCount - 1. The product is taken
    // in 64 bits so that it cannot overflow. With 0 to send the loop does not run.
    for (int32_t k = 0; k < sending; ++k)
        if (queue.getPoint (int32 (int64_t (k + 1) * pointCount / sending - 1), offset, value) == kResultOk)
            send (offset, value);
}

} // namespace

void BlockTranslator::prepare (const ParameterMap& parameterMap, ControllerValues& controllerValues)
{
    const size_t entries = parameterMap.size ();
    // One position for each unit parameter and each controller parameter of each channel. Queues
    // beyond that still work, but are resolved again at each use.
    const size_t queuePositions = entries + size_t (kMidiChannelCount) * std::size (kControllerParameterTable);
    resolvedQueues.assign (queuePositions, ResolvedQueue {});
    // 0 means never set by the host: reports are counted from 1, so hostSetSince is false for such
    // an entry.
    hostSetAt.assign (entries, 0);
    waitingValue.assign (entries, 0.f);
    waiting.assign (entries, 0);
    // One place per entry is enough, because the flags in waiting keep an entry from being listed
    // twice. The controller list relies on kNoByte in the same way.
    waitingEntries.assign (entries, 0);
    waitingEntryCount = 0;
    waitingControllerByte.assign (kControllerSlots, kNoByte);
    waitingControllers.assign (kControllerSlots, 0);
    waitingControllerCount = 0;
    notes.resize (size_t (UnitProfile::kEventsPerRender));
    noteCount = 0;
    handedToComingRender = 0;
    map = &parameterMap;
    controllers = &controllerValues;
}

void BlockTranslator::clear () noexcept
{
    // Without a map, targetOf finds no unit parameter, and without controllers the restored values
    // are not taken.
    map = nullptr;
    controllers = nullptr;
    waitingEntries.clear ();
    resolvedQueues.clear ();
    hostSetAt.clear ();
    waitingValue.clear ();
    waiting.clear ();
    waitingControllerByte.clear ();
    waitingControllers.clear ();
    waitingEntryCount = 0;
    waitingControllerCount = 0;
    noteCount = 0;
    handedToComingRender = 0;
}

//--- the calls ---------------------------------------------------------------------

void BlockTranslator::translateBlock (Vst::IParameterChanges* changes, Vst::IEventList* events, int32_t frames,
                                      uint64_t reports, UnitEventSink& sink)
{
    // Collected before anything is sent, because the room for points depends on the number of
    // notes; they go out last.
    const int32_t blockNotes = collectNotes (events, frames);
    // Sent before the block's own points, so that a new point at frame 0 comes after the older
    // waiting value and not before it.
    const int32_t waitingSent = sendWaiting (sink, true);
    // What earlier calls handed over counts against the same render. If a render took 100 events,
    // with 2 handed over, 3 waiting values and 5 notes, 90 points could go out. The result can be
    // negative, hence the clamp to 0 below.
    const int32_t room = UnitProfile::kEventsPerRender - handedToComingRender - waitingSent - blockNotes;
    sendParameterChanges (changes, frames, std::max (room, int32_t (0)), reports, true, sink);
    sendNotes (sink);
    handedToComingRender = 0; // the render comes next and takes them all
}

void BlockTranslator::holdForNextBlock (Vst::IParameterChanges* changes, Vst::IEventList* events, uint64_t reports,
                                        UnitEventSink& sink)
{
    // Held before the notes are looked at, so that a note in this call goes out after the values
    // that came with it.
    holdParameterChanges (changes, reports);
    if (collectNotes (events, kNoFrames) > 0)
    {
        // Counts are added up, as several such calls may come before one block; translateBlock
        // subtracts the sum from its room and then resets it. Without notes nothing reaches the
        // sink and the values go on waiting.
        handedToComingRender += sendWaiting (sink, true);
        handedToComingRender += sendNotes (sink);
    }
}

void BlockTranslator::translateWithoutRendering (Vst::IParameterChanges* changes, Vst::IEventList* events,
                                                 uint64_t reports, UnitEventSink& sink)
{
    collectNotes (events, kNoFrames);
    // Unlimited room means no thinning, since the event budget belongs to a render. The false
    // makes the points go through the sink and not a lane, and notes control changes as accepted,
    // not as sent.
    sendParameterChanges (changes, kNoFrames, kUnlimitedRoom, reports, false, sink);
    sendNotes (sink);
}

void BlockTranslator::releaseWaiting (UnitEventSink& sink)
{
    // Passing false notes the controller values as accepted only, because the unit is no longer
    // rendering.
    sendWaiting (sink, false);
    handedToComingRender = 0;
}

void BlockTranslator::takeRestoredControllerValues ()
{
    if (!controllers)
        return;
    controllers->takeRestored ([this] (int32_t index, uint8_t value, bool unitHasIt) {
        const uint16_t slot = controllerSlotOf (controllerParameterIdAt (index));
        // A value the unit already has can be left out only if nothing waits in its slot.
        // Otherwise the older waiting value would go out with the next block and undo the restored
        // one.
        if (unitHasIt && waitingControllerByte[slot] == kNoByte)
            return;
        holdControllerValue (slot, value);
    });
}

//--- notes ---------------------------------------------------------------------------

int32_t BlockTranslator::collectNotes (Vst::IEventList* events, int32_t frames)
{
    // Starts the list anew for this call. When more notes come than the list holds, the first ones
    // in the host's order are kept.
    noteCount = 0;
    const int32 eventCount = events ? events->getEventCount () : 0;
    for (int32 index = 0; index < eventCount; ++index)
    {
        Vst::Event event {};
        if (events->getEvent (index, event) != kResultOk)
            continue;
        MidiMessage message;
        bool made = false;
        switch (event.type)
        {
            case Vst::Event::kNoteOnEvent:
                checkNoteFields (event.noteOn.pitch, event.noteOn.velocity);
                made = makeNoteMessage (kNoteOnStatus, event.noteOn.channel, event.noteOn.pitch,
                                        event.noteOn.velocity, message);
                break;
            case Vst::Event::kNoteOffEvent:
                checkNoteFields (event.noteOff.pitch, event.noteOff.velocity);
                made = makeNoteMessage (kNoteOffStatus, event.noteOff.channel, event.noteOff.pitch,
                                        event.noteOff.velocity, message);
                break;
            default: // polyphonic pressure, note expression and the rest
                break;
        }
        // More notes than one render takes: the unit could not keep them.
        if (made && size_t (noteCount) < notes.size ())
            notes[size_t (noteCount++)] = {message, offsetInBlock (event.sampleOffset, frames)};
    }
    return noteCount;
}

int32_t BlockTranslator::sendNotes (UnitEventSink& sink)
{
    for (int32_t i = 0; i < noteCount; ++i)
        sink.scheduleMIDI (notes[size_t (i)].message.bytes, kMidiMessageLength, notes[size_t (i)].offset);
    const int32_t sent = noteCount;
    // Emptied once sent, so the same notes cannot go out a second time.
    noteCount = 0;
    return sent;
}

//--- parameter points --------------------------------------------------------------
//
// The helpers below run for every queue of every call: inline, like the
// loops over the points.

[[gnu::always_inline]] inline BlockTranslator::QueueTarget BlockTranslator::targetOf (Vst::IParamValueQueue& queue,
                                                                                      int32_t position)
{
    const Vst::ParamID id = queue.getParameterId ();
    QueueTarget target;
    if (map)
    {
        // The entry the same position had in the last block sent is the
        // likely one.
        const bool predicts = size_t (position) < resolvedQueues.size ();
        // Only the entry is read from an earlier call's record. The queue pointer beside it
        // belongs to that call and must not be used here.
        target.entry =
            map->indexOf (id, predicts ? resolvedQueues[size_t (position)].target.entry : ParameterMap::kNoEntry);
    }
    // The map comes first: an id that names a unit parameter is not treated as a controller, even
    // if it would pass as one.
    target.controller = target.entry == ParameterMap::kNoEntry && sendsControlChanges (id);
    return target;
}

template <class Visit>
void BlockTranslator::forEachSentQueue (Vst::IParameterChanges& changes, uint64_t reports, Visit&& visit)
{
    const int32 queueCount = changes.getParameterCount ();
    for (int32 index = 0; index < queueCount; ++index)
    {
        Vst::IParamValueQueue* queue = changes.getParameterData (index);
        if (!queue)
            continue;
        const QueueTarget target = targetOf (*queue, index);
        if (!target.sendable ())
            continue;
        // If 5 reports had been made when the call began, the mark is 5: hostSetSince is then true
        // for reports up to 5 and false from report 6.
        if (!target.controller)
            hostSetAt[target.entry] = reports;
        visit (*queue, target);
    }
}

BlockTranslator::Thinning BlockTranslator::planThinning (Vst::IParameterChanges& changes, int32 queueCount,
                                                         int32_t room)
{
    // The points the queues send when none sends more than `share`.
    auto pointsWithShare = [&] (int32_t share) {
        int64_t points = 0;
        for (int32 index = 0; index < queueCount; ++index)
            points += std::min (queueAt (changes, index).pointCount, share);
        return points;
    };
    Thinning plan;
    int32_t largest = 0;
    for (int32 index = 0; index < queueCount; ++index)
        largest = std::max (largest, queueAt (changes, index).pointCount);
    plan.active = true;
    // With a share of 1 each queue that has points counts once, so this is the number of such
    // queues.
    const int64_t queuesWithPoints = pointsWithShare (1);
    if (queuesWithPoints > room)
    {
        // Not one point per queue: the last points of the first queues.
        plan.share = 1;
        // With 5 such queues and room for 3, the first 3 send their last point and the other 2
        // send nothing. Room 0 also ends here and sends no points.
        plan.queuesLeft = room;
        plan.onePerQueue = true;
        return plan;
    }
    // The largest share that fits (share 1 does, `largest` does not).
    int32_t fits = 1, tooMany = largest;
    // Bisects, keeping fits within the room and tooMany above it. Queues of 10, 4 and 2 points
    // with room 9: share 5 needs 11, share 3 needs 8, share 4 needs 10, so fits ends at 3.
    while (tooMany - fits > 1)
    {
        const int32_t middle = fits + (tooMany - fits) / 2;
        (pointsWithShare (middle) <= room ? fits : tooMany) = middle;
    }
    plan.share = fits;
    // The room the share leaves over, in the example 9 - 8 = 1, so the queues send 4, 3 and 2
    // points. It is smaller than the number of queues with more than share points, or the next
    // share would have fitted.
    plan.extra = int32_t (room - pointsWithShare (fits));
    return plan;
}

[[gnu::always_inline]] inline int32_t BlockTranslator::Thinning::pointsFor (int32_t pointCount)
{
    // Call this once per queue, in the host's order, as it uses up queuesLeft and extra. The
    // caller skips queues without points first, so they take nothing from the plan.
    if (!active)
        return pointCount;
    if (onePerQueue)
        return queuesLeft > 0 ? (--queuesLeft, 1) : 0;
    if (pointCount <= share)
        return pointCount;
    if (extra > 0)
    {
        --extra;
        return share + 1;
    }
    return share;
}

[[gnu::always_inline]] inline BlockTranslator::ResolvedQueue BlockTranslator::resolveQueue (
    Vst::IParameterChanges& changes, int32 index)
{
    ResolvedQueue resolved;
    resolved.queue = changes.getParameterData (index);
    if (!resolved.queue)
        return resolved;
    resolved.target = targetOf (*resolved.queue, index);
    // A queue that is not sendable keeps a count of 0, so it takes no room and the sending loop
    // passes over it.
    if (resolved.target.sendable ())
        resolved.pointCount = pointCountOf (*resolved.queue);
    return resolved;
}

[[gnu::always_inline]] inline BlockTranslator::ResolvedQueue BlockTranslator::queueAt (
    Vst::IParameterChanges& changes, int32 index)
{
    return size_t (index) < resolvedQueues.size () ? resolvedQueues[size_t (index)] : resolveQueue (changes, index);
}

void BlockTranslator::sendParameterChanges (Vst::IParameterChanges* changes, int32_t frames, int32_t room,
                                            uint64_t reports, bool unitRenders, UnitEventSink& sink)
{
    if (!changes)
        return;
    // Each queue resolved once (as far as the table reaches), its points
    // counted and the host's marks set.
    const int32 queueCount = changes->getParameterCount ();
    // Summed in 64 bits, as the counts come from the host and many large ones could overflow 32.
    int64_t points = 0;
    for (int32 index = 0; index < queueCount; ++index)
    {
        const ResolvedQueue resolved = resolveQueue (*changes, index);
        // Must be filled for all positions before planThinning and the sending loop, which read
        // the queues of this call back through queueAt.
        if (size_t (index) < resolvedQueues.size ())
            resolvedQueues[size_t (index)] = resolved;
        if (resolved.target.entry != ParameterMap::kNoEntry)
            hostSetAt[resolved.target.entry] = reports;
        points += resolved.pointCount;
    }
    Thinning thinning = points > room ? planThinning (*changes, queueCount, room) : Thinning {};
    // While the unit renders, the block's points go straight into its schedule.
    const ParameterLane lane = unitRenders ? sink.parameterLane () : ParameterLane {};

    for (int32 index = 0; index < queueCount; ++index)
    {
        const ResolvedQueue resolved = queueAt (*changes, index);
        if (resolved.pointCount == 0)
            continue;
        Vst::IParamValueQueue& queue = *resolved.queue;
        const int32_t sending = thinning.pointsFor (resolved.pointCount);
        if (!resolved.target.controller)
        {
            // map is set here, because targetOf finds an entry only when there is one.
            const MappedParameter& parameter = (*map)[resolved.target.entry];
            auto sendPoints = [&] (auto& target) {
                forEachPointSent (queue, resolved.pointCount, sending, [&] (int32 offset, Vst::ParamValue value) {
                    target.scheduleParameter (parameter.id, offsetInBlock (offset, frames),
                                              unitValueOf (value, parameter.conversion));
                });
            };
            if (lane)
                sendPoints (lane);
            else
                sendPoints (sink);
            continue;
        }
        const Vst::ParamID id = queue.getParameterId ();
        forEachPointSent (queue, resolved.pointCount, sending, [&] (int32 offset, Vst::ParamValue value) {
            // Checked here because makeControlChangeMessage gets the raw value; on the unit
            // parameter path unitValueOf does the check.
            checkNormalizedValue (value);
            MidiMessage message;
            if (makeControlChangeMessage (id, value, message))
                sendControlChange (message, offsetInBlock (offset, frames), unitRenders, sink);
        });
    }
}

//--- calls that render nothing ----------------------------------------------------

void BlockTranslator::holdParameterChanges (Vst::IParameterChanges* changes, uint64_t reports)
{
    if (!changes)
        return;
    forEachSentQueue (*changes, reports, [&] (Vst::IParamValueQueue& queue, QueueTarget target) {
        int32 offset = 0;
        Vst::ParamValue value = 0.0;
        // A queue that gives no point leaves a value already waiting for its target as it was.
        if (!lastPointOf (queue, pointCountOf (queue), offset, value))
            return;
        if (!target.controller)
        {
            waitingValue[target.entry] = normalizedToUnit (value, (*map)[target.entry].conversion);
            // A later value replaces the waiting one in place, and the entry keeps its position
            // from its first arrival.
            if (!waiting[target.entry])
            {
                waiting[target.entry] = 1;
                waitingEntries[size_t (waitingEntryCount++)] = target.entry;
            }
            return;
        }
        const Vst::ParamID id = queue.getParameterId ();
        const uint8_t dataByte = controllerValueByte (value);
        // Noted at once as the host's value; the note that the unit was told it follows when
        // sendWaiting sends it in a rendering call.
        if (controllers)
            controllers->accepted (controllerParameterIndex (id), dataByte);
        holdControllerValue (controllerSlotOf (id), dataByte);
    });
}

void BlockTranslator::holdControllerValue (uint16_t slot, uint8_t value)
{
    // The slot is listed only when it goes from empty to waiting; a second value before the next
    // send just overwrites the byte.
    if (waitingControllerByte[slot] == kNoByte)
        waitingControllers[size_t (waitingControllerCount++)] = slot;
    waitingControllerByte[slot] = int16_t (value);
}

void BlockTranslator::sendControlChange (const MidiMessage& message, int32_t offset, bool unitRenders,
                                         UnitEventSink& sink)
{
    sink.scheduleMIDI (message.bytes, kMidiMessageLength, offset);
    if (!controllers)
        return;
    // The parameter index is worked out from the message itself, channel from the low four bits of
    // the status byte, so that fresh and waiting control changes can share this path.
    const int32_t index = controllerParameterIndex (controllerParameterId (message.bytes[0] & 0x0F, message.bytes[1]));
    if (unitRenders)
        controllers->sent (index, message.bytes[2]);
    else
        controllers->accepted (index, message.bytes[2]);
}

int32_t BlockTranslator::sendWaiting (UnitEventSink& sink, bool unitRenders)
{
    for (int32_t i = 0; i < waitingEntryCount; ++i)
    {
        const uint32_t entry = waitingEntries[size_t (i)];
        sink.scheduleParameter ((*map)[entry].id, kAtBlockStart, waitingValue[entry]);
        // Must be cleared along with the list, or the next held value for this entry would be
        // stored but not listed, and so not sent.
        waiting[entry] = 0;
    }
    for (int32_t i = 0; i < waitingControllerCount; ++i)
    {
        const uint16_t slot = waitingControllers[size_t (i)];
        MidiMessage message;
        // Slot 263 gives channel 263 / 128 = 2 here and controller 263 % 128 = 7 in the next byte.
        message.bytes[0] = uint8_t (kControlChangeStatus | (slot / kControllerNumbers));
        message.bytes[1] = uint8_t (slot % kControllerNumbers);
        message.bytes[2] = uint8_t (waitingControllerByte[slot]);
        sendControlChange (message, kAtBlockStart, unitRenders, sink);
        // Reset only after the byte has been copied into the message; from here on the slot can be
        // listed again.
        waitingControllerByte[slot] = kNoByte;
    }
    // Taken before the counters are reset; callers charge this number to the coming render's event
    // budget.
    const int32_t sent = waitingEntryCount + waitingControllerCount;
    waitingEntryCount = 0;
    waitingControllerCount = 0;
    return sent;
}

} // namespace Pelmora
