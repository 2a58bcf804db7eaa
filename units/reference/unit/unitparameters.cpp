#include "unitparameters.h"

#include "engine/presets.h"

#include <cmath>

namespace Pelmora::reference {

namespace {

using namespace platform;

// Why a value is being set, for the implementor's observer, which runs
// inside setValue on the same thread. The mark names one parameter and is
// taken by the first observer call for it, so a setValue that an observer
// makes in its turn is an ordinary change again.
enum class SetPurpose
{
    change,  // a new value from the host, a view, the unit
    restore, // a value from a saved state
    report,  // the present value, told to observers
};

struct PurposeMark
{
    const AUParameter* parameter {nullptr};
    SetPurpose purpose {SetPurpose::change};
};

thread_local PurposeMark pendingMark;

class ScopedPurpose
{
public:
    ScopedPurpose (const AUParameter& parameter, SetPurpose purpose) : previous (pendingMark)
    {
        pendingMark = {&parameter, purpose};
    }
    ~ScopedPurpose () { pendingMark = previous; }

private:
    PurposeMark previous;
};

SetPurpose takePurpose (const AUParameter& parameter)
{
    if (pendingMark.parameter != &parameter)
        return SetPurpose::change;
    pendingMark.parameter = nullptr;
    return pendingMark.purpose;
}

// The preset's values, constrained, through store (index, value).
template <class Store>
void forEachPresetValue (int presetIndex, Store&& store)
{
    for (const ParameterValue& entry : presetValues (presetIndex))
    {
        const int index = parameterIndex (entry.address);
        if (index > kPreset && index < kGlobalParameterCount)
            store (index, constrainParameterValue (kParameterTable[static_cast<size_t> (index)], entry.value));
    }
}

const char* presetNameOf (int presetIndex)
{
    return kPresetNames[static_cast<size_t> (presetIndex < 0 ? 0 : presetIndex % kPresetCount)];
}

} // namespace

UnitParameters::UnitParameters () : name (presetNameOf (static_cast<int> (kParameterTable[kPreset].defaultValue))) {}

void UnitParameters::attach (const std::shared_ptr<UnitParameters>& parameters, AUParameterTree& tree)
{
    tree.setImplementorValueObserver ([parameters] (AUParameter* parameter, AUValue value) {
        if (parameter)
            parameters->valueSet (*parameter, value);
    });
    tree.setImplementorValueProvider ([parameters] (AUParameter* parameter) {
        return parameter ? parameters->valueOf (*parameter) : AUValue (0);
    });
}

void UnitParameters::valueSet (AUParameter& parameter, AUValue value)
{
    const SetPurpose purpose = takePurpose (parameter);
    const int index = parameterIndex (parameter.address ());
    if (purpose == SetPurpose::report || index < 0 || std::isnan (value))
        return;
    const float constrained = constrainParameterValue (kParameterTable[static_cast<size_t> (index)], value);
    values.store (index, constrained);
    if (index == kPreset && purpose == SetPurpose::change)
        loadPreset (static_cast<int> (constrained));
}

AUValue UnitParameters::valueOf (const AUParameter& parameter) const noexcept
{
    const int index = parameterIndex (parameter.address ());
    return index < 0 ? AUValue (0) : values.value (index);
}

void UnitParameters::restore (AUParameter& parameter, float value)
{
    ScopedPurpose purpose (parameter, SetPurpose::restore);
    parameter.setValue (value, nullptr);
}

void UnitParameters::report (AUParameter& parameter)
{
    ScopedPurpose purpose (parameter, SetPurpose::report);
    parameter.setValue (valueOf (parameter), nullptr);
}

void UnitParameters::loadPreset (int presetIndex)
{
    forEachPresetValue (presetIndex, [this] (int index, float value) { values.store (index, value); });
    setPresetName (presetNameOf (presetIndex));
    reportSignal.post ();
}

void UnitParameters::presetAppliedInRender (int presetIndex) noexcept
{
    forEachPresetValue (presetIndex, [this] (int index, float value) { values.storeApplied (index, value); });
    renderPresetToName.store (presetIndex, std::memory_order_release);
    reportSignal.post ();
}

std::string UnitParameters::presetName () const
{
    std::lock_guard<std::mutex> lock (nameMutex);
    return name;
}

void UnitParameters::setPresetName (std::string newName)
{
    // A name given now replaces one the render thread's last preset still
    // waits for.
    renderPresetToName.store (-1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock (nameMutex);
    name = std::move (newName);
}

void UnitParameters::takeRenderPresetName ()
{
    const int presetIndex = renderPresetToName.exchange (-1, std::memory_order_acquire);
    if (presetIndex < 0)
        return;
    std::lock_guard<std::mutex> lock (nameMutex);
    name = presetNameOf (presetIndex);
}

} // namespace Pelmora::reference
