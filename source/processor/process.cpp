// The processing call.

#include "processor/processor.h"

namespace Pelmora {

using namespace Steinberg;

tresult PLUGIN_API AUv3VST3Processor::process (Vst::ProcessData& /*data*/)
{
    // Without a unit there is nothing to render; a host is never refused.
    return kResultOk;
}

} // namespace Pelmora
