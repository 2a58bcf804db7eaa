// getState then setState through the built module restores the unit's full
// state: a fake unit's dictionary as it was, and every parameter value and
// the preset name of the reference instrument, the unit the plug-in loads
// when no fake is registered.
#include "statefixtures.h"

#include "engine/parametertable.h"

#include <gtest/gtest.h>

#include <string>

namespace Pelmora::StateTests {
namespace {

using namespace Steinberg;
using platform::PropertyList;

TEST (StateRoundTrip, RestoresAFakeUnitsDictionary)
{
    std::vector<uint8_t> saved;
    {
        Pelmora::Test::HostedProcessor saver (holding (savedState ()), Pelmora::Test::plainClass ());
        saved = savedStream (*saver.instance.component ());
    }
    Pelmora::Test::HostedProcessor restorer (holding (defaultState ()), Pelmora::Test::plainClass ());
    ASSERT_NE (restorer.unit (), nullptr);
    TestStream stream (saved);

    EXPECT_EQ (restorer.instance.component ()->setState (&stream), kResultOk);

    EXPECT_EQ (stream.position (), int64 (saved.size ()));
    EXPECT_EQ (restorer.unit ()->fullStateSetCount (), 1);
    EXPECT_EQ (restorer.unit ()->fullState (), savedState ());
    EXPECT_EQ (savedStream (*restorer.instance.component ()), saved);
}

//--- the reference instrument -------------------------------------------------

namespace reference = Pelmora::reference;

constexpr char kPresetNameKey[] = "presetName";
constexpr char kParametersKey[] = "parameters";
constexpr char kRestoredPresetName[] = "Round trip \xC3\xA9tude";

// An instance of the plain class holding whatever unit is installed.
class ReferenceInstance
{
public:
    ReferenceInstance () : instance (Pelmora::Test::plainClass ())
    {
        if (instance.component ())
        {
            EXPECT_EQ (instance.initialize (), kResultOk);
        }
    }

    std::vector<uint8_t> savedStream () const { return StateTests::savedStream (*instance.component ()); }
    tresult restore (const std::vector<uint8_t>& streamBytes) const
    {
        TestStream stream (streamBytes);
        return instance.component ()->setState (&stream);
    }
    bool exists () const { return instance.component () != nullptr; }

private:
    Pelmora::Test::PluginInstance instance;
};

PropertyList stateOf (const std::vector<uint8_t>& streamBytes)
{
    const Pelmora::Test::StateParts parts = Pelmora::Test::splitState (streamBytes);
    return parts.valid ? parsedBlob (parts.blob) : PropertyList ();
}

// Every parameter moved off the value it has in `state`, within its range
// and as the unit would store it, and the preset renamed.
PropertyList everyParameterChanged (const PropertyList& state)
{
    PropertyList parameters = PropertyList::dictionary ();
    for (const reference::ParameterDescriptor& descriptor : reference::kParameterTable)
    {
        const std::string key (descriptor.identifier.c_str (), descriptor.identifier.size ());
        const double current = state[kParametersKey][key].asReal ();
        auto changed = static_cast<float> (current);
        for (const float fraction : {0.3f, 0.7f, 1.f, 0.f})
        {
            changed = reference::constrainParameterValue (
                descriptor, descriptor.minValue + fraction * (descriptor.maxValue - descriptor.minValue));
            if (double (changed) != current)
                break;
        }
        parameters.set (key, PropertyList::real (changed));
    }
    PropertyList changedState = state;
    changedState.set (kPresetNameKey, PropertyList::string (kRestoredPresetName));
    changedState.set (kParametersKey, parameters);
    return changedState;
}

TEST (StateRoundTrip, RestoresEveryParameterAndThePresetNameOfTheReferenceInstrument)
{
    ReferenceInstance saver;
    ASSERT_TRUE (saver.exists ());
    const PropertyList initial = stateOf (saver.savedStream ());
    ASSERT_TRUE (initial.isDictionary ()) << "the reference instrument saved no dictionary";
    ASSERT_EQ (initial[kParametersKey].size (), reference::kParameterTable.size ());

    const PropertyList changed = everyParameterChanged (initial);
    for (const auto& [key, value] : changed[kParametersKey].asDictionary ())
        EXPECT_NE (value, initial[kParametersKey][key]) << key << " is not changed by the test";
    const std::vector<uint8_t> changedBlob = binaryBlob (changed);
    ASSERT_EQ (saver.restore (lengthThen (int32 (changedBlob.size ()), changedBlob)), kResultOk);

    // What the saver now saves, a fresh instance restores in full.
    const std::vector<uint8_t> saved = saver.savedStream ();
    ASSERT_EQ (stateOf (saved), changed);
    ReferenceInstance restorer;
    ASSERT_TRUE (restorer.exists ());
    ASSERT_NE (stateOf (restorer.savedStream ()), changed);

    EXPECT_EQ (restorer.restore (saved), kResultOk);

    const std::vector<uint8_t> restored = restorer.savedStream ();
    EXPECT_EQ (restored, saved);
    const PropertyList restoredState = stateOf (restored);
    EXPECT_EQ (restoredState[kPresetNameKey], PropertyList::string (kRestoredPresetName));
    for (const auto& [key, value] : changed[kParametersKey].asDictionary ())
        EXPECT_EQ (restoredState[kParametersKey][key], value) << key;
    EXPECT_EQ (restoredState, changed);
}

} // namespace
} // namespace Pelmora::StateTests
