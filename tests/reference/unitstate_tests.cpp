// The reference unit's full state: a round trip that restores every value
// and the preset name, the checks on what a state holds, observers hearing
// of restored values, and restoring while the render runs.
#include "unittestsupport.h"

#include "unit/componentinfo.h"

#include "engine/parametertable.h"
#include "engine/presets.h"

#include "platform/propertylistserialization.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

namespace Pelmora::reference {
namespace {

using namespace platform;
using namespace test;

// Saves the state of one unit, sets it on another and compares the parameter values, the preset
// name and the state saved again. Each test makes its own units, so no edit carries over to the
// next. editedUnit supplies a unit with edited parameters, and validState a small state that the
// tests extend or spoil in one place. A state that is wrong as a whole must throw and change
// nothing, while a single bad entry is passed over and the rest applied. The last test restores
// over and over while one thread renders and another reads the state.
std::vector<float> valuesOf (AUAudioUnit& unit)
{
    std::vector<float> values;
    for (const ParameterDescriptor& descriptor : allParameters ())
        values.push_back (parameterAt (unit, descriptor.address).value ());
    return values;
}

// A value inside the range that is neither the default nor a bound, and
// different for every parameter.
float editedValue (int index)
{
    const ParameterDescriptor& descriptor = kParameterTable[static_cast<size_t> (index)];
    // 37 and 101 share no factor, so indices 0 to 100 give different remainders, and the fraction
    // runs from 0.1 to just under 0.9, clear of both bounds. Index 1 gives 37 and a fraction of
    // about 0.393; index 3 gives 111 % 101 = 10 and about 0.179.
    const float fraction = 0.1f + 0.8f * static_cast<float> ((index * 37) % 101) / 101.f;
    const float value = descriptor.minValue + fraction * (descriptor.maxValue - descriptor.minValue);
    return constrainParameterValue (descriptor, value);
}

// Every parameter edited after choosing a preset.
StrongRef<AUAudioUnit> editedUnit (int presetIndex)
{
    StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
    // The preset is set before the edits, so that whatever choosing it does to the other
    // parameters is overwritten by the loop. Setting it last could replace the edited values.
    parameterAt (*unit, kPreset).setValue (float (presetIndex), nullptr);
    for (int i = 1; i < kParameterCount; ++i)
        parameterAt (*unit, kParameterTable[static_cast<size_t> (i)].address).setValue (editedValue (i), nullptr);
    return unit;
}

// Holds only two parameters and neither a subtype nor a manufacturer, so tests that restore it
// also show that those keys may be absent.
PropertyList validState ()
{
    PropertyList parameters = PropertyList::dictionary ();
    parameters.set ("cutoff", PropertyList::real (555.0));
    parameters.set ("pitchBendCh3", PropertyList::real (1000.0));
    PropertyList state = PropertyList::dictionary ();
    state.set ("version", PropertyList::integer (1));
    state.set ("presetName", PropertyList::string ("Restored"));
    state.set ("parameters", parameters);
    return state;
}

TEST (ReferenceUnitState, ARoundTripRestoresEveryParameterAndThePresetName)
{
    StrongRef<AUAudioUnit> original = editedUnit (4);
    ASSERT_TRUE (original);
    const PropertyList saved = original->fullState ();
    ASSERT_TRUE (saved.isDictionary ());
    // Editing the parameters after the choice must not drop the preset's name from the state.
    EXPECT_EQ (saved["presetName"].asString (), kPresetNames[4]);
    EXPECT_EQ (saved["version"].asInteger (), 1);
    EXPECT_EQ (saved["parameters"].size (), static_cast<size_t> (kParameterCount));

    // Through the binary property list the plug-in stores it as.
    StrongRef<NSError> error;
    StrongRef<NSData> bytes =
        NSPropertyListSerialization::dataWithPropertyList (saved, NSPropertyListBinaryFormat_v1_0, 0, &error);
    ASSERT_TRUE (bytes);
    const PropertyList parsed = NSPropertyListSerialization::propertyListWithData (bytes.get (), 0, nullptr, &error);

    StrongRef<AUAudioUnit> restored = instantiateReferenceUnit ();
    ASSERT_TRUE (restored);
    restored->setFullState (parsed);
    // Compared without a tolerance: a float widened to a double and narrowed again keeps its exact
    // value, so any difference here is a real loss.
    EXPECT_EQ (valuesOf (*restored), valuesOf (*original));
    // saved is the list from before serialization, so this also fails if the binary format or the
    // parsing altered an entry or its type.
    EXPECT_EQ (restored->fullState (), saved);

    // A name of the user's own comes back too.
    PropertyList renamed = saved;
    // The three escaped bytes are one character in UTF-8, U+266A, so a name handled as ASCII would
    // not compare equal. The parameters are those the unit already has, which leaves the name as
    // the only change.
    renamed.set ("presetName", PropertyList::string ("Warm pad \xE2\x99\xAA"));
    restored->setFullState (renamed);
    EXPECT_EQ (restored->fullState ()["presetName"].asString (), "Warm pad \xE2\x99\xAA");
}

TEST (ReferenceUnitState, ARestoredPresetKeepsTheStatesOwnValues)
{
    StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
    ASSERT_TRUE (unit);
    PropertyList state = validState ();
    PropertyList parameters = state["parameters"];
    parameters.set ("preset", PropertyList::integer (2));
    // The edited dictionary is put back under its key, so the test does not depend on whether
    // operator[] hands out a copy.
    state.set ("parameters", parameters);
    unit->setFullState (state);
    std::this_thread::sleep_for (std::chrono::milliseconds (50)); // room for a report that should not come
    // The state names preset 2 together with a cutoff of 555. Applying the preset after the
    // state's values, at once or from a later callback, could replace the cutoff, move the volume
    // or put the preset's name in place of "Restored".
    EXPECT_EQ (parameterAt (*unit, kPreset).value (), 2.f);
    EXPECT_EQ (parameterAt (*unit, kCutoff).value (), 555.f);
    EXPECT_EQ (parameterAt (*unit, kVolume).value (), kParameterTable[kVolume].defaultValue)
        << "a value the state leaves out stays as it was";
    EXPECT_EQ (unit->fullState ()["presetName"].asString (), "Restored");
}

TEST (ReferenceUnitState, ObserversHearEveryRestoredValueAtOnce)
{
    StrongRef<AUAudioUnit> original = editedUnit (1);
    StrongRef<AUAudioUnit> restored = instantiateReferenceUnit ();
    ASSERT_TRUE (original && restored);
    // Registered before the restore, or the reports would be missed.
    ObserverRecording observer (*restored);
    restored->setFullState (original->fullState ());
    // Read straight after setFullState, without waitFor: a report delivered later from another
    // thread would be missing from this copy and fail the test.
    const std::vector<ReportedChange> changes = observer.changes ();
    for (const ParameterDescriptor& descriptor : allParameters ())
    {
        SCOPED_TRACE (identifierOf (descriptor));
        // Only the last report for an address has to carry the restored value; earlier ones in the
        // same restore are allowed.
        const ReportedChange* change = lastChangeOf (changes, descriptor.address);
        ASSERT_TRUE (change);
        EXPECT_EQ (change->value, parameterAt (*original, descriptor.address).value ());
        EXPECT_EQ (change->thread, std::this_thread::get_id ()) << "restoring reports on the restoring thread";
    }
}

TEST (ReferenceUnitState, AStateThatIsNotOursIsRefusedAndChangesNothing)
{
    struct Case
    {
        const char* name;
        PropertyList state;
    };
    // Replaces or adds one key in an otherwise valid state, so a refusal can only come from that
    // key. It cannot take a key away, which is why noVersion is built by hand.
    auto with = [] (const char* key, PropertyList value) {
        PropertyList state = validState ();
        state.set (key, std::move (value));
        return state;
    };
    PropertyList noVersion = PropertyList::dictionary ();
    noVersion.set ("presetName", PropertyList::string ("Restored"));
    noVersion.set ("parameters", validState ()["parameters"]);
    const Case cases[] {
        {"null", PropertyList ()},
        {"an array", PropertyList::array ({validState ()})},
        {"no version", noVersion},
        {"a version in words", with ("version", PropertyList::string ("1"))},
        {"version 0", with ("version", PropertyList::integer (0))},
        {"another subtype", with ("subtype", PropertyList::integer (fourCharCode ("othr")))},
        {"a manufacturer in words", with ("manufacturer", PropertyList::string ("vLMx"))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
        ASSERT_TRUE (unit);
        const PropertyList before = unit->fullState ();
        // Any other exception type fails as well. The comparison that follows needs the refusal to
        // come before the first write: all but the null case carry a name and parameters that
        // could otherwise be left behind.
        EXPECT_THROW (unit->setFullState (c.state), std::invalid_argument) << "the unit refuses it";
        EXPECT_EQ (unit->fullState (), before);
    }
}

TEST (ReferenceUnitState, EachEntryIsCheckedOnItsOwn)
{
    struct Case
    {
        const char* name;
        const char* key;
        PropertyList value;
        AUParameterAddress address;
        float expected; // NaN: the value before
    };
    // NaN serves as the mark because no parameter is expected to hold it. It compares unequal even
    // to itself, so the check below has to use std::isnan and not ==.
    const float kUnchanged = std::numeric_limits<float>::quiet_NaN ();
    // 1e300 is finite but larger than a float can hold, and still has to end at the top of the
    // range, 20000; infinity and NaN instead leave the value alone. An index of 2.4 goes to the
    // nearest whole one, 2. The misspelt "cutof" is watched at the cutoff's address, to show that
    // a near match does not count.
    const Case cases[] {
        {"a real", "resonance", PropertyList::real (42.5), kResonance, 42.5f},
        {"an integer", "preset", PropertyList::integer (3), kPreset, 3.f},
        {"above the range", "cutoff", PropertyList::real (1e300), kCutoff, 20000.f},
        {"below the range", "volume", PropertyList::integer (-1000000), kVolume, -60.f},
        {"an index between two", "preset", PropertyList::real (2.4), kPreset, 2.f},
        {"not finite", "cutoff", PropertyList::real (std::numeric_limits<double>::infinity ()), kCutoff, kUnchanged},
        {"NaN", "cutoff", PropertyList::real (std::numeric_limits<double>::quiet_NaN ()), kCutoff, kUnchanged},
        {"a string", "cutoff", PropertyList::string ("100"), kCutoff, kUnchanged},
        {"a boolean", "cutoff", PropertyList::boolean (true), kCutoff, kUnchanged},
        {"an unknown name", "cutof", PropertyList::real (100.0), kCutoff, kUnchanged},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
        ASSERT_TRUE (unit);
        const float before = parameterAt (*unit, c.address).value ();
        PropertyList parameters = PropertyList::dictionary ();
        parameters.set (c.key, c.value);
        parameters.set ("someLaterParameter", PropertyList::real (1.0));
        PropertyList state = validState ();
        // Replaces validState's own parameters, whose cutoff of 555 would otherwise hide whether a
        // refused cutoff left the value unchanged.
        state.set ("parameters", parameters);
        state.set ("someLaterKey", PropertyList::data ({1, 2, 3}));
        state.set ("version", PropertyList::integer (7)); // a later version is read for what it shares
        unit->setFullState (state);
        EXPECT_EQ (parameterAt (*unit, c.address).value (), std::isnan (c.expected) ? before : c.expected);
        // The name is applied even when the parameter entry was passed over.
        EXPECT_EQ (unit->fullState ()["presetName"].asString (), "Restored");
    }
}

TEST (ReferenceUnitState, NamesAndValuesOfTheWrongKindAreLeftOut)
{
    StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
    ASSERT_TRUE (unit);
    PropertyList state = validState ();
    state.set ("presetName", PropertyList::integer (5));
    state.set ("parameters", PropertyList::array ({PropertyList::real (1.0)}));
    // Must not throw: the version is valid, so wrong kinds under the other two keys only cost
    // those parts, and the fresh unit keeps its first preset name and its default cutoff.
    unit->setFullState (state);
    EXPECT_EQ (unit->fullState ()["presetName"].asString (), kPresetNames[0]);
    EXPECT_EQ (parameterAt (*unit, kCutoff).value (), kParameterTable[kCutoff].defaultValue);
}

TEST (ReferenceUnitState, RestoringWhileTheRenderRunsIsSafe)
{
    // The render thread alone calls the methods that send events and render, since those work on
    // the helper's own time stamp. The other threads go through unit () only.
    RenderingUnit rendering;
    StrongRef<AUAudioUnit> first = editedUnit (2);
    StrongRef<AUAudioUnit> second = editedUnit (5);
    // editedValue depends only on the index, so without this the two states would differ in little
    // more than preset and name.
    parameterAt (*second, kCutoff).setValue (300.f, nullptr);
    const PropertyList states[] {first->fullState (), second->fullState ()};
    // Has to be even: the last pass, i = 199, then restores states[1], which the comparison at the
    // end expects.
    constexpr int kRestores = 200;

    std::atomic<bool> restoring {true};
    std::atomic<bool> renderedBadly {false};
    std::thread renderThread ([&] {
        // Runs for at least 20 blocks, even if all the restores finish before the thread gets
        // going.
        for (int block = 0; restoring.load () || block < 20; ++block)
        {
            // Each note is released four blocks after it starts, on the same channel and key:
            // block 8 starts note 48 on channel 8, and block 12 computes the same pair from 12 -
            // 4.
            if (block % 8 == 0)
                rendering.noteOn (block % 16, 40 + block % 40);
            if (block % 8 == 4)
                rendering.noteOff ((block - 4) % 16, 40 + (block - 4) % 40);
            // The offset stays below the block size and the value between 0 and 99.
            rendering.scheduleParameter (static_cast<uint32_t> (block) % kUnitBlockSize, kResonance,
                                         float (block % 100));
            const StereoBuffer out = rendering.render (kUnitBlockSize);
            if (!allFinite (out) || peak (out.left) > 1.f || peak (out.right) > 1.f)
                renderedBadly.store (true);
        }
    });
    std::thread readThread ([&] {
        while (restoring.load ())
            EXPECT_TRUE (rendering.unit ().fullState ().isDictionary ());
    });
    for (int i = 0; i < kRestores; ++i)
        rendering.unit ().setFullState (states[i % 2]);
    // Ends both loops; without it the joins would never return. The final state is read only after
    // them, when no thread can change it any more.
    restoring.store (false);
    renderThread.join ();
    readThread.join ();

    EXPECT_FALSE (renderedBadly.load ());
    // The last state is the second; the scheduled resonance came later.
    PropertyList last = rendering.unit ().fullState ();
    PropertyList expected = states[1];
    PropertyList expectedParameters = expected["parameters"];
    // The render thread may have scheduled a resonance after the last restore, so that one value
    // is taken from the unit itself and everything else must match exactly.
    expectedParameters.set ("resonance", last["parameters"]["resonance"]);
    expected.set ("parameters", expectedParameters);
    EXPECT_EQ (last, expected);
}

} // namespace
} // namespace Pelmora::reference
