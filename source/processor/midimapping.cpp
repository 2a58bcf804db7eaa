// IMidiMapping: which parameter a MIDI controller on the event input drives.

#include "processor/processor.h"

namespace Pelmora {

using namespace Steinberg;

tresult PLUGIN_API AUv3VST3Processor::getMidiControllerAssignment (int32 /*busIndex*/, int16 /*channel*/,
                                                                   Vst::CtrlNumber /*midiControllerNumber*/,
                                                                   Vst::ParamID& /*id*/)
{
    // No controller parameters exist yet, so nothing is assigned.
    return kResultFalse;
}

} // namespace Pelmora
