// Component state. The stream holds a 32-bit little-endian length followed by
// that many bytes of the hosted unit's full state; with no state to carry the
// length is 0 and nothing follows.

#include "processor/processor.h"

#include "base/source/fstreamer.h"

namespace Pelmora {

using namespace Steinberg;

tresult PLUGIN_API AUv3VST3Processor::getState (IBStream* state)
{
    if (!state)
        return kInvalidArgument;

    IBStreamer streamer (state, kLittleEndian);
    constexpr int32 kNoStateLength = 0;
    return streamer.writeInt32 (kNoStateLength) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API AUv3VST3Processor::setState (IBStream* state)
{
    if (!state)
        return kInvalidArgument;

    IBStreamer streamer (state, kLittleEndian);
    int32 length = 0;
    streamer.readInt32 (length); // a short or empty stream carries no state
    return kResultOk;
}

tresult PLUGIN_API AUv3VST3Processor::setComponentState (IBStream* state)
{
    return setState (state);
}

} // namespace Pelmora
