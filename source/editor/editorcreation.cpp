/*
 * Gives each matching request a new editor with the default wait for the unit's view, and passes
 * the owner on.
 */
#include "editor/editorcreation.h"

#include "editor/editorview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cstring>

namespace Pelmora {

Steinberg::IPlugView* createEditorView (HostedUnit* hostedUnit, Steinberg::FIDString name, Steinberg::FUnknown* owner)
{
    // strcmp needs a non-null name.
    if (!name || std::strcmp (name, Steinberg::Vst::ViewType::kEditor) != 0)
        return nullptr;
    return new AUv3VST3EditorView (hostedUnit, kViewRequestTimeoutMs, owner);
}

} // namespace Pelmora
