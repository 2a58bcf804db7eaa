// createView: the processor's editor.

#include "processor/processor.h"

namespace Pelmora {

using namespace Steinberg;

IPlugView* PLUGIN_API AUv3VST3Processor::createView (FIDString /*name*/)
{
    // There is no editor yet.
    return nullptr;
}

} // namespace Pelmora
