// The parameter table, value handling, presets and the full set of values.
#include "engine/presets.h"
#include "engine/referenceengine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>

namespace Pelmora::reference {
namespace {

//------------------------------------------------------------------------
// The table

TEST (ReferenceParameterTable, GlobalParametersComeFirstInAddressOrder)
{
    // This has to be an ASSERT because the loop below indexes the list up to
    // kGlobalParameterCount. Once position and address agree for each global entry, code may index
    // by address, as kParameterTable[kPreset] does next and as the tests further down do with a
    // full set of values.
    ASSERT_EQ (globalParameters ().size (), kGlobalParameterCount);
    for (int i = 0; i < kGlobalParameterCount; ++i)
        EXPECT_EQ (globalParameters ()[i].address, static_cast<ParameterAddress> (i));
    EXPECT_EQ (kParameterTable[kPreset].kind, ParameterKind::indexed);
    // The last preset index is the maximum, so adding a preset must raise this range with it.
    EXPECT_EQ (kParameterTable[kPreset].maxValue, kPresetCount - 1.f);
}

TEST (ReferenceParameterTable, EveryEntryIsFoundAtItsAddressAndNamedOnce)
{
    // insert reports false in its second member when the string is already present, which is how
    // one pass detects duplicates.
    std::set<std::string> identifiers;
    std::set<std::string> displayNames;
    for (const auto& d : allParameters ())
    {
        // Pointers are compared, not contents: the lookup must return the table's own entry. Two
        // entries sharing an address would fail here, since one lookup cannot return both.
        EXPECT_EQ (findParameter (d.address), &d) << d.identifier.c_str ();
        EXPECT_TRUE (identifiers.insert (d.identifier.c_str ()).second) << d.identifier.c_str ();
        EXPECT_TRUE (displayNames.insert (d.displayName.c_str ()).second) << d.displayName.c_str ();
        EXPECT_GT (d.identifier.size (), 0u);
        EXPECT_GT (d.groupName.size (), 0u);
        // The range must be strictly wider than a point, while the default may sit on either
        // bound, as modulation does at 0.
        EXPECT_LT (d.minValue, d.maxValue) << d.identifier.c_str ();
        EXPECT_GE (d.defaultValue, d.minValue) << d.identifier.c_str ();
        EXPECT_LE (d.defaultValue, d.maxValue) << d.identifier.c_str ();
    }
    // Duplicates collapse in the set, so this count matches only if the walk covered
    // kParameterCount entries with different identifiers.
    EXPECT_EQ (static_cast<int> (identifiers.size ()), kParameterCount);
}

TEST (ReferenceParameterTable, GroupsAreContiguousRuns)
{
    // Holds the groups whose run has ended. For the order A, A, B, A the second run of A finds A
    // in here and fails.
    std::set<std::string> finished;
    std::string current;
    for (const auto& d : allParameters ())
    {
        const std::string group = d.groupIdentifier.c_str ();
        if (group == current)
            continue;
        EXPECT_EQ (finished.count (group), 0u) << group << " appears in two places";
        // At the first entry no group has been open yet, so there is nothing to close.
        if (!current.empty ())
            finished.insert (current);
        current = group;
    }
    // The last run is never closed by a following group, hence the one added to the finished
    // count.
    EXPECT_EQ (finished.size () + 1, 7u + kChannelCount); // seven global groups, one per channel
}

TEST (ReferenceParameterTable, UnitsAreFromTheKnownSet)
{
    const std::set<std::string> known {"", "%", "Hz", "s", "dB", "cents", "oct", "semitones"};
    for (const auto& d : allParameters ())
        EXPECT_EQ (known.count (d.unit), 1u) << d.identifier.c_str () << " has unit " << d.unit;
}

// Expected table entry for one channel control. The channel is zero-based, whereas the names count
// from one: channel 5 is "breathCh6" in group "Channel 6".
struct ChannelControlCase
{
    int channel;
    uint32_t slot;
    ParameterAddress address;
    const char* identifier;
    const char* displayName;
    const char* groupName;
    float minValue;
    float maxValue;
    float defaultValue;
};

TEST (ReferenceParameterTable, ChannelControlsSitAtTheirAddresses)
{
    // Addresses are written out as numbers, so renumbering a slot or changing the stride fails
    // here. Each is 0x9000 + channel * 0x100 + slot: foot is slot 3, so channel 10 gives 0x9000 +
    // 0xA00 + 3 = 0x9A03. Timbre and pitch bend rest at the middle of their ranges, not at zero.
    const ChannelControlCase cases[] {
        {0, kModulationSlot, 0x9000, "modulationCh1", "Modulation Ch1", "Channel 1", 0.f, 1.f, 0.f},
        {5, kBreathSlot, 0x9501, "breathCh6", "Breath Ch6", "Channel 6", 0.f, 1.f, 0.f},
        {3, kPressureSlot, 0x9302, "pressureCh4", "Pressure Ch4", "Channel 4", 0.f, 1.f, 0.f},
        {10, kFootSlot, 0x9A03, "footCh11", "Foot Ch11", "Channel 11", 0.f, 1.f, 0.f},
        {3, kTimbreSlot, 0x9304, "timbreCh4", "Timbre Ch4", "Channel 4", 0.f, 1.f, 0.5f},
        {3, kPitchBendSlot, 0x9307, "pitchBendCh4", "Pitch Bend Ch4", "Channel 4", 0.f, 16384.f, 8192.f},
        {15, kChannelVolumeSlot, 0x9F09, "channelVolumeCh16", "Channel Volume Ch16", "Channel 16", 0.f, 1.f, 1.f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.identifier);
        EXPECT_EQ (channelControlAddress (c.channel, c.slot), c.address);
        const ParameterDescriptor* d = findParameter (c.address);
        // Stops this test before the null pointer would be dereferenced below.
        ASSERT_NE (d, nullptr);
        EXPECT_TRUE (d->identifier == c.identifier) << d->identifier.c_str ();
        EXPECT_TRUE (d->displayName == c.displayName) << d->displayName.c_str ();
        EXPECT_TRUE (d->groupName == c.groupName) << d->groupName.c_str ();
        EXPECT_EQ (d->minValue, c.minValue);
        EXPECT_EQ (d->maxValue, c.maxValue);
        EXPECT_EQ (d->defaultValue, c.defaultValue);
    }
}

TEST (ReferenceParameterTable, AddressesWithoutAParameterAreNotFound)
{
    // Covers the first address after the globals, the one just below the channel block, the gaps
    // between slots, and the space after the last channel. The final value has 0x9000 in its low
    // 32 bits, so a lookup that narrowed the address to 32 bits would wrongly find the first
    // channel's modulation.
    const ParameterAddress unused[] {
        kGlobalParameterCount,  0x8FFF, 0x9005, 0x9006, 0x9008, 0x900A, 0x90FF, 0x9F0A, 0xA000,
        0x100000000ull + 0x9000};
    for (ParameterAddress address : unused)
    {
        EXPECT_EQ (findParameter (address), nullptr) << std::hex << address;
        EXPECT_EQ (parameterIndex (address), -1) << std::hex << address;
    }
}

TEST (ReferenceParameterTable, ChannelSpansHoldEachChannelsControls)
{
    EXPECT_EQ (channelControlParameters ().size (), kChannelCount * kChannelControlCount);
    for (int channel = 0; channel < kChannelCount; ++channel)
    {
        const auto span = channelControlParameters (channel);
        ASSERT_EQ (span.size (), kChannelControlCount);
        // A position in the span counts rows, while slot numbers have gaps (5 and 6 are unused),
        // so the slot is read from the row and not taken from the position.
        for (int control = 0; control < kChannelControlCount; ++control)
            EXPECT_EQ (span[control].address,
                       channelControlAddress (channel, kChannelControlRows[static_cast<size_t> (control)].slot));
    }
}

//------------------------------------------------------------------------
// Values

TEST (ReferenceEngineParameters, StartsAtTheDefaults)
{
    // No prepare call is needed before parameters can be read or set.
    ReferenceEngine engine;
    for (const auto& d : allParameters ())
        EXPECT_EQ (engine.parameter (d.address), d.defaultValue) << d.identifier.c_str ();
}

struct ValueCase
{
    ParameterAddress address;
    float value;
    float expected;
};

TEST (ReferenceEngineParameters, ValuesAreClampedAndIndexedValuesRounded)
{
    // Out-of-range values land on the nearer bound. Only indexed parameters are rounded: preset
    // 2.6 becomes 3, but a pitch bend of 1234.5 keeps its fraction.
    const ValueCase cases[] {
        {kCutoff, 50000.f, 20000.f},
        {kCutoff, -5.f, 20.f},
        {kCutoff, 880.f, 880.f},
        {kResonance, 101.f, 100.f},
        {kVolume, -100.f, -60.f},
        {kPreset, 2.6f, 3.f},
        {kPreset, 99.f, kPresetCount - 1.f},
        {kPreset, -3.f, 0.f},
        {channelControlAddress (2, kPitchBendSlot), 20000.f, 16384.f},
        {channelControlAddress (2, kPitchBendSlot), 1234.5f, 1234.5f},
        {channelControlAddress (9, kPressureSlot), 1.5f, 1.f},
        {channelControlAddress (9, kTimbreSlot), -1.f, 0.f},
    };
    for (const auto& c : cases)
    {
        // A new engine per case keeps an earlier write, or a preset loaded by one, from supplying
        // the expected value.
        ReferenceEngine engine;
        engine.setParameter (c.address, c.value);
        EXPECT_EQ (engine.parameter (c.address), c.expected)
            << std::hex << c.address << std::dec << " <- " << c.value;
    }
}

TEST (ReferenceEngineParameters, UnknownAddressesAndNaNChangeNothing)
{
    ReferenceEngine engine;
    // Comparing the complete set also catches a bad address that lands on some other parameter.
    const ParameterValues before = engine.parameterValues ();
    engine.setParameter (0x9005, 0.7f);
    engine.setParameter (kGlobalParameterCount, 0.7f);
    engine.setParameter (0xFFFFFFFFFFFFFFFFull, 0.7f);
    // NaN compares false with both bounds, so a plain clamp can let it through; it has to be
    // rejected and the old cutoff kept.
    engine.setParameter (kCutoff, std::numeric_limits<float>::quiet_NaN ());
    EXPECT_EQ (engine.parameterValues (), before);
    // Reading an unknown address yields 0, not the 0.7 written to it above.
    EXPECT_EQ (engine.parameter (0x9005), 0.f);
}

TEST (ReferenceEngineParameters, TheFullSetRoundTripsWithoutReloadingThePreset)
{
    ReferenceEngine source;
    // The preset must come first, because choosing it overwrites the cutoff.
    source.setParameter (kPreset, 2.f);
    source.setParameter (kCutoff, 333.f); // edited after choosing the preset
    source.setParameter (channelControlAddress (4, kPitchBendSlot), 100.f);
    const ParameterValues saved = source.parameterValues ();

    ReferenceEngine restored;
    // The saved set contains preset 2 as well. If restoring it loaded that preset, as setParameter
    // does, the edited cutoff of 333 could be lost.
    restored.setParameterValues (saved);
    EXPECT_EQ (restored.parameterValues (), saved);
    EXPECT_EQ (restored.parameter (kCutoff), 333.f);
    EXPECT_EQ (restored.parameter (kPreset), 2.f);
}

TEST (ReferenceEngineParameters, ARestoredSetIsConstrained)
{
    ParameterValues values = ReferenceEngine::defaultParameterValues ();
    values[kCutoff] = 1e9f;
    // In a full set NaN gives way to the parameter's default, which a new engine already holds.
    values[kResonance] = std::numeric_limits<float>::quiet_NaN ();
    ReferenceEngine engine;
    engine.setParameterValues (values);
    EXPECT_EQ (engine.parameter (kCutoff), 20000.f);
    EXPECT_EQ (engine.parameter (kResonance), kParameterTable[kResonance].defaultValue);
}

//------------------------------------------------------------------------
// Presets

TEST (ReferencePresets, EachSetsEveryOtherGlobalParameterOnceWithinRange)
{
    for (int p = 0; p < kPresetCount; ++p)
    {
        SCOPED_TRACE (kPresetNames[static_cast<size_t> (p)]);
        std::map<ParameterAddress, int> seen;
        for (const auto& entry : presetValues (p))
        {
            // A new key starts at zero, so this counts how often the preset lists each address.
            ++seen[entry.address];
            const ParameterDescriptor* d = findParameter (entry.address);
            ASSERT_NE (d, nullptr) << entry.address;
            EXPECT_GE (entry.value, d->minValue) << d->identifier.c_str ();
            EXPECT_LE (entry.value, d->maxValue) << d->identifier.c_str ();
        }
        // Walks the addresses rather than the preset's entries, so that a parameter the preset
        // leaves out shows up as a count of 0.
        for (ParameterAddress address = 0; address < kGlobalParameterCount; ++address)
        {
            const auto found = seen.find (address);
            const int count = found == seen.end () ? 0 : found->second;
            // The expected count is 0 for the preset selector itself and for addresses from
            // kSoundParameterCount up, which a preset must not touch, and 1 otherwise.
            EXPECT_EQ (count, address == kPreset || address >= kSoundParameterCount ? 0 : 1)
                << findParameter (address)->identifier.c_str ();
        }
        // Also rules out entries outside the global range, such as channel controls, which the
        // loop above does not visit.
        EXPECT_EQ (static_cast<int> (seen.size ()), kSoundParameterCount - 1);
    }
}

TEST (ReferencePresets, HaveDistinctNamesAndDistinctSounds)
{
    std::set<std::string> names;
    for (const char* name : kPresetNames)
    {
        ASSERT_NE (name, nullptr);
        EXPECT_GT (std::strlen (name), 0u);
        names.insert (name);
    }
    EXPECT_EQ (static_cast<int> (names.size ()), kPresetCount);

    for (int a = 0; a < kPresetCount; ++a)
        for (int b = a + 1; b < kPresetCount; ++b)
        {
            int differing = 0;
            // Entries are paired by position, so the count is meaningful only while all presets
            // list their parameters in the same order.
            for (size_t i = 0; i < kPresetValueCount; ++i)
                differing += presetValues (a)[i].value != presetValues (b)[i].value;
            EXPECT_GE (differing, 5) << kPresetNames[static_cast<size_t> (a)] << " and "
                                     << kPresetNames[static_cast<size_t> (b)];
        }
}

TEST (ReferencePresets, OutOfRangeIndicesGiveTheNearestPreset)
{
    // Equal addresses show that the very same list is returned for a clamped index, not a copy.
    EXPECT_EQ (&presetValues (-1), &presetValues (0));
    EXPECT_EQ (&presetValues (kPresetCount), &presetValues (kPresetCount - 1));
}

TEST (ReferencePresets, ChoosingAPresetLoadsItsValuesAndLeavesChannelControls)
{
    for (int p = kPresetCount - 1; p >= 0; --p) // descending, so each one changes something
    {
        SCOPED_TRACE (kPresetNames[static_cast<size_t> (p)]);
        ReferenceEngine engine;
        const auto bend = channelControlAddress (1, kPitchBendSlot);
        // The bend and the cutoff both get values of their own first: the bend must survive the
        // preset, the cutoff must be replaced by it.
        engine.setParameter (bend, 4000.f);
        engine.setParameter (kCutoff, 12345.f);
        engine.setParameter (kPreset, static_cast<float> (p));
        EXPECT_EQ (engine.parameter (kPreset), static_cast<float> (p));
        // Exact equality holds because the parameter reads back the value set, not a smoothed one
        // on its way there.
        for (const auto& entry : presetValues (p))
            EXPECT_EQ (engine.parameter (entry.address), entry.value) << entry.address;
        EXPECT_EQ (engine.parameter (bend), 4000.f);
    }
}

} // namespace
} // namespace Pelmora::reference
