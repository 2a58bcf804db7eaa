// Component state. The stream holds a 32-bit little-endian length N followed
// by N bytes: the hosted unit's full state as a binary property list. With no
// state to carry, N is 0 and nothing follows. Both calls start at the
// stream's current position and never seek.
//
// The announced length is never trusted for memory: the blob is read in
// bounded chunks, and a blob that arrives incomplete is not handed to the
// unit, which keeps its state. Writing succeeds only when the stream took
// the length and the whole blob. Streams may move fewer bytes per call than
// asked, the length field included (statestream.h).
//
// Once a blob has reached the unit, the controller's parameter values follow
// the unit's (parametersync.cpp), for setState and setComponentState alike.

#include "processor/processor.h"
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
        return writeStateBytes (streamer, blob) ? kResultOk : kResultFalse;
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
        // A stream too short for the length, or a length of 0 or less,
        // carries no state: nothing changes.
        if (!readStateLength (streamer, length) || length <= 0)
            return kResultOk;

        const std::vector<uint8_t> blob = readStateBytes (streamer, length);
        if (blob.empty ())
            return kResultFalse;
        if (blob.size () == static_cast<size_t> (length))
        {
            const StateResult restored = hostedUnit.setFullStateBlob (blob);
            if (restored.status == StateStatus::unreadable)
                reportHostMisbehaviour ("setState with a state that is no property list", restored.errorText.c_str ());
            adoptUnitParameterValues ();
        }
        // An incomplete blob is dropped; some of it did arrive, so the stream
        // was readable and the answer is still kResultOk.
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
