// createView: the processor's editor, which shows the unit's own view.

#include "processor/processor.h"

#include "editor/editorcreation.h"

namespace Pelmora {

using namespace Steinberg;

IPlugView* PLUGIN_API AUv3VST3Processor::createView (FIDString name)
{
    return createEditorView (&hostedUnit, name, static_cast<Vst::IEditController*> (this));
}

} // namespace Pelmora
