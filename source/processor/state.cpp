// Component state. The stream holds a 32-bit little-endian length N followed
// by N bytes: the hosted unit's full state as a binary property list (N is 0
// when the unit has none). An instance with a unit then writes the section
// of the controller values (controllersection.h), which readers of the
// length and blob alone leave unread; an instance without a unit writes
// N = 0 and nothing else. Both calls start at the stream's current position
// and never seek.
//
// setState answers kResultFalse when the unit could not use a complete blob
// (it does not parse, or the unit refused it): the unit and the controller
// keep their values. A state without a controller section (written before
// there was one, or with a damaged section) brings the controllers to their
// resting values; a state of N = 0 without a section changes nothing.
//
// The announced length is never trusted for memory: the blob is read in
// bounded chunks, and a blob that arrives incomplete is not handed to the
// unit, which keeps its state. Writing succeeds only when the stream took
// the length and the whole blob. Streams may move fewer bytes per call than
// asked, the length field included (statestream.h).
//
// Once a state has been applied, the controller's parameter values follow
// the unit's and the restored controller values (parametersync.cpp), for
// setState and setComponentState alike; the controller values reach the unit
// with the next processing call that can render (controllervalues.h).

#include "processor/processor.h"
#include "processor/controllersection.h"
#include "processor/statestream.h"

#include "common/hostmisbehaviour.h"

#include "base/source/fstreamer.h"

#include <limits>
#include <new>

namespace Pelmora {

using namespace Steinberg;

tresult PLUGIN_API AUv3VST3Processor::getState (IBStream* state)
{
    if (!state)
    {
        reportHostMisbehaviour ("getState without a stream");
        return kInvalidArgument;
    }

    try
    {
        // A state that cannot be written is a failure, not "no state": the
        // host must not keep an empty state in place of the unit's.
        std::vector<uint8_t> blob;
        const StateResult saved = hostedUnit.getFullStateBlob (blob);
        if (saved.status == StateStatus::notWritable)
        {
            reportUnitMisbehaviour ("full state that no property list can hold", saved.errorText.c_str ());
            return kResultFalse;
        }
        // The length field is a signed 32-bit count; a larger blob cannot be
        // described, so nothing is written.
        if (blob.size () > static_cast<size_t> (std::numeric_limits<int32>::max ()))
            return kResultFalse;

        IBStreamer streamer (state, kLittleEndian);
        if (!writeStateLength (streamer, static_cast<int32> (blob.size ())))
            return kResultFalse;
        if (!writeStateBytes (streamer, blob))
            return kResultFalse;
        if (loaded && !writeControllerSection (streamer, controllerValues.latest ()))
            return kResultFalse;
        return kResultOk;
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
}

tresult PLUGIN_API AUv3VST3Processor::setState (IBStream* state)
{
    if (!state)
    {
        reportHostMisbehaviour ("setState or setComponentState without a stream");
        return kInvalidArgument;
    }

    try
    {
        IBStreamer streamer (state, kLittleEndian);
        int32 length = 0;
        // A stream too short for the length, or a negative length, carries
        // no state: nothing changes.
        if (!readStateLength (streamer, length) || length < 0)
            return kResultOk;

        if (length > 0)
        {
            const std::vector<uint8_t> blob = readStateBytes (streamer, length);
            if (blob.empty ())
                return kResultFalse;
            // An incomplete blob is dropped; some of it did arrive, so the
            // stream was readable and the answer is still kResultOk.
            if (blob.size () != static_cast<size_t> (length))
                return kResultOk;
            // A blob the unit cannot use (no dictionary, or one it throws
            // at) is a failure; no unit, or nothing to restore, is none.
            const StateResult unitState = hostedUnit.setFullStateBlob (blob);
            if (unitState.status == StateStatus::unreadable)
                reportHostMisbehaviour ("setState with a state that is no property list",
                                        unitState.errorText.c_str ());
            if (unitState.status != StateStatus::done && unitState.status != StateStatus::noUnit &&
                unitState.status != StateStatus::noState)
                return kResultFalse;
        }

        ControllerValueBytes restored = restingControllerValues ();
        const bool sectionRead = loaded && readControllerSection (streamer, restored);
        if (length == 0 && !sectionRead)
            return kResultOk;
        if (loaded)
            controllerValues.restore (restored);
        adoptRestoredValues (restored);
        return kResultOk;
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
}

tresult PLUGIN_API AUv3VST3Processor::setComponentState (IBStream* state)
{
    return setState (state);
}

} // namespace Pelmora
