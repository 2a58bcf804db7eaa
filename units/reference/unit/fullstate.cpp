/*
 * Converts the parameter values and preset name to a property-list dictionary and back. Each value
 * is stored under its parameter's identifier, so reading does not depend on the order in which the
 * values were written. Reading is strict about the envelope of the state (version and component
 * codes) and lenient about its contents: a bad value costs that one parameter, not the whole
 * state.
 */
#include "fullstate.h"

#include "componentinfo.h"

#include <algorithm>
#include <cmath>

namespace Pelmora::reference {

namespace {

using namespace platform;

constexpr const char* kVersionKey = "version";
constexpr const char* kTypeKey = "type";
constexpr const char* kSubtypeKey = "subtype";
constexpr const char* kManufacturerKey = "manufacturer";
constexpr const char* kPresetNameKey = "presetName";
constexpr const char* kParametersKey = "parameters";

struct ComponentCode
{
    const char* key;
    OSType code;
};

// Used both to write the codes and to check them, so the two directions cannot drift apart.
constexpr ComponentCode kComponentCodes[] {
    {kTypeKey, kReferenceComponent.componentType},
    {kSubtypeKey, kReferenceComponent.componentSubType},
    {kManufacturerKey, kReferenceComponent.componentManufacturer},
};

// A code that is there must be ours; one that is missing is not held against
// the state.
bool isForThisComponent (const PropertyList& state)
{
    // An entry that is present but not an integer counts as foreign, just like a wrong code.
    for (const ComponentCode& component : kComponentCodes)
        if (const PropertyList* entry = state.find (component.key))
            if (!entry->isInteger () || entry->asInteger () != static_cast<int64_t> (component.code))
                return false;
    return true;
}

// A finite number, brought into the parameter's range before it is made a
// float (a double beyond the float range has no float to become).
std::optional<float> valueFor (const ParameterDescriptor& descriptor, const PropertyList& entry)
{
    double number = 0.0;
    if (entry.isReal ())
        number = entry.asReal ();
    else if (entry.isInteger ())
        number = static_cast<double> (entry.asInteger ());
    else
        return std::nullopt;
    // Has to come before the clamp, which would let NaN through and turn an infinity into a range
    // limit.
    if (!std::isfinite (number))
        return std::nullopt;
    const double inRange = std::clamp (number, double (descriptor.minValue), double (descriptor.maxValue));
    return constrainParameterValue (descriptor, static_cast<float> (inRange));
}

// The key of a parameter's value: its identifier, taken by its bounded length.
std::string keyOf (const ParameterDescriptor& descriptor)
{
    return std::string (descriptor.identifier.c_str (), descriptor.identifier.size ());
}

} // namespace

PropertyList makeFullState (const StateValues& values, const std::string& presetName)
{
    PropertyList parameters = PropertyList::dictionary ();
    for (int i = 0; i < kParameterCount; ++i)
    {
        const size_t index = static_cast<size_t> (i);
        // Stored as a real even for a parameter with whole-number values; valueFor accepts
        // integers too when reading.
        parameters.set (keyOf (kParameterTable[index]), PropertyList::real (values[index]));
    }

    PropertyList state = PropertyList::dictionary ();
    state.set (kVersionKey, PropertyList::integer (kStateVersion));
    for (const ComponentCode& component : kComponentCodes)
        state.set (component.key, PropertyList::integer (component.code));
    state.set (kPresetNameKey, PropertyList::string (presetName));
    state.set (kParametersKey, std::move (parameters));
    return state;
}

std::optional<RestoredState> readFullState (const PropertyList& state)
{
    const PropertyList& version = state[kVersionKey];
    // Any version from 1 up is accepted, with no upper limit, so a state with a higher number is
    // still read for the keys known here. Rejection happens before anything is restored, so the
    // caller gets either nothing or a result it can apply.
    if (!state.isDictionary () || !version.isInteger () || version.asInteger () < 1 || !isForThisComponent (state))
        return std::nullopt;

    RestoredState restored;
    // A missing or non-string name leaves the default in place and does not reject the state.
    if (const PropertyList& name = state[kPresetNameKey]; name.isString ())
        restored.presetName = name.asString ();

    const PropertyList& parameters = state[kParametersKey];
    for (int i = 0; i < kParameterCount; ++i)
    {
        const ParameterDescriptor& descriptor = kParameterTable[static_cast<size_t> (i)];
        // The loop follows the table, so unknown keys in the state are ignored. An absent
        // parameter keeps the entry RestoredState began with, while one that is present but
        // unusable is set to nullopt.
        if (const PropertyList* entry = parameters.find (keyOf (descriptor)))
            restored.values[static_cast<size_t> (i)] = valueFor (descriptor, *entry);
    }
    return restored;
}

} // namespace Pelmora::reference
