// The reference instrument as an audio unit: no input bus, one output bus
// (stereo by default, mono accepted), the engine's parameters in a tree,
// MIDI and scheduled parameters applied at their sample, a full state, a
// view of its own, and a thread of its own that reports what preset changes
// did.
#pragma once

#include "presetreporter.h"
#include "referencerenderer.h"
#include "unitparameters.h"

#include "platform/auaudiounit.h"

#include <memory>

namespace Pelmora::reference {

class ReferenceUnit : public platform::AUAudioUnit
{
public:
    ReferenceUnit ();
    ~ReferenceUnit () override;

    uint32_t componentVersion () const override;

    bool allocateRenderResourcesAndReturnError (platform::StrongRef<platform::NSError>* outError) override;
    void deallocateRenderResources () override;

    platform::PropertyList fullState () const override;
    void setFullState (const platform::PropertyList& state) override;

    void requestViewControllerWithCompletionHandler (platform::AUViewControllerCompletionHandler handler) override;

protected:
    platform::AUInternalRenderBlock internalRenderBlock () override;

private:
    std::shared_ptr<UnitParameters> parameters;
    std::unique_ptr<ReferenceRenderer> renderer;
    // Last, so that it stops first: it reports into the tree.
    std::unique_ptr<PresetReporter> reporter;
};

} // namespace Pelmora::reference
