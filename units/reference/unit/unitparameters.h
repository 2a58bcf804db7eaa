// The unit's parameters as the threads around it share them: the values
// (with their hand-over to the render thread), the preset name, and the
// requests for the reporter thread to tell observers what a preset changed.
//
// The tree's implementor hooks hold this object (not the unit), so a tree
// that outlives its unit still finds it.
//
// Choosing a preset through the tree (the preset parameter's setValue, from
// any thread) stores the preset's values at once and asks the reporter to
// report them; a preset chosen by a scheduled event is loaded by the render
// thread, which stores the values as applied and asks the same. A restored
// state names the preset it was saved with but keeps its own values, so its
// preset value loads nothing.
#pragma once

#include "parameterhandover.h"
#include "wakesignal.h"

#include "platform/auparametertree.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace Pelmora::reference {

class UnitParameters
{
public:
    UnitParameters ();

    ParameterHandover& handover () noexcept { return values; }
    const ParameterHandover& handover () const noexcept { return values; }

    // Installs the implementor's value observer and value provider.
    static void attach (const std::shared_ptr<UnitParameters>& parameters, platform::AUParameterTree& tree);

    // The implementor's hooks (any thread but the render thread).
    void valueSet (platform::AUParameter& parameter, platform::AUValue value);
    platform::AUValue valueOf (const platform::AUParameter& parameter) const noexcept;

    // Sets a saved value through the tree, so that observers hear of it; a
    // preset value loads no preset.
    void restore (platform::AUParameter& parameter, float value);
    // Tells the tree's observers the parameter's present value, changing
    // nothing.
    void report (platform::AUParameter& parameter);

    // Render thread: the render has loaded this preset into the engine.
    // Stores the preset's values as applied and asks for a report.
    void presetAppliedInRender (int presetIndex) noexcept;

    std::string presetName () const;
    void setPresetName (std::string name);

    // The reporter thread's side.
    WakeSignal& reportRequests () noexcept { return reportSignal; }
    // Names the preset the render thread loaded last, if it has not been
    // named yet.
    void takeRenderPresetName ();

private:
    void loadPreset (int presetIndex);

    ParameterHandover values;
    WakeSignal reportSignal;
    // The preset loaded by the render thread and not yet named, or -1.
    std::atomic<int> renderPresetToName {-1};

    mutable std::mutex nameMutex; // never taken by the render thread
    std::string name;
};

} // namespace Pelmora::reference
