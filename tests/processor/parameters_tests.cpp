// The unit's parameters as the host sees them: IDs, titles, defaults and
// order, the controller parameters after them, the IDs the processor leaves
// out so that every ID means one thing, and a second build after terminate.

#include "support/hostedprocessor.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>

namespace Pelmora::Test {
namespace {

using namespace Steinberg;
using Pelmora::FakeUnits::FakeParameter;
using Pelmora::FakeUnits::FakeUnitConfig;

// Channel 0, controller 5: the first entry of the controller block, and so the first of the whole
// list when the unit has no parameters.
constexpr Vst::ParamID kFirstControllerId = 0x10000005;
constexpr int32 kControllerParameterCount = 16 * 12;

// Gives the first match, or null when the ID is absent. The pointer goes into `infos`, so keep the
// list in a variable: a pointer found in a temporary list would dangle after the statement.
const Vst::ParameterInfo* findInfo (const std::vector<Vst::ParameterInfo>& infos, Vst::ParamID id)
{
    for (const auto& info : infos)
        if (info.id == id)
            return &info;
    return nullptr;
}

int countId (const std::vector<Vst::ParameterInfo>& infos, Vst::ParamID id)
{
    int count = 0;
    for (const auto& info : infos)
        count += info.id == id;
    return count;
}

// --- defaults -------------------------------------------------------------

struct DefaultCase
{
    // Names the case in failure messages and also serves as the fake parameter's identifier and
    // display name.
    const char* what;
    uint64_t address;
    float minValue, maxValue, value;
    double expectedDefault;
};

// Pitch bend addresses divide by 16383 although their range ends at 16384: 8192 gives about
// 0.50003, and 16384 is clamped to 1. The same range at 0x2A gives exactly 0.5. A range whose
// width is not positive counts as one unit wide from its minimum: at 5..5 the value 4 gives -1,
// clamped to 0, and 7 gives 2, clamped to 1; at 1..0 the value 1.5 gives 0.5. The last row
// computes in float and widens afterwards, as a double division would differ in the low digits.
const DefaultCase kDefaultCases[] = {
    {"pitch bend centre, the float nearest 8192 / 16383", 0x9107, 0.f, 16384.f, 8192.f,
     double (float (8192.0 / 16383.0))},
    {"pitch bend 16383", 0x9207, 0.f, 16384.f, 16383.f, 1.0},
    {"pitch bend 16384", 0x9F07, 0.f, 16384.f, 16384.f, 1.0},
    {"ordinary address, same range", 0x2A, 0.f, 16384.f, 8192.f, 0.5},
    {"empty range at its value", 0x30, 5.f, 5.f, 5.f, 0.0},
    {"empty range below its value", 0x31, 5.f, 5.f, 4.f, 0.0},
    {"empty range above its value", 0x32, 5.f, 5.f, 7.f, 1.0},
    {"above the range", 0x33, 0.f, 1.f, 2.f, 1.0},
    {"below the range", 0x34, 0.f, 1.f, -1.f, 0.0},
    {"inverted range", 0x35, 1.f, 0.f, 1.5f, 0.5},
    {"a float that lands on the value", 0x36, 20.f, 20000.f, 1000.f, double ((1000.f - 20.f) / 19980.f)},
};

TEST (ProcessorParameters, DefaultsAreTheUnitValuesNormalized)
{
    std::vector<FakeParameter> parameters;
    for (const auto& c : kDefaultCases)
        parameters.push_back ({c.address, c.what, c.what, c.minValue, c.maxValue, c.value});
    HostedProcessor host (fakeUnitWith (parameters));
    const auto infos = host.parameterInfos ();
    for (const auto& c : kDefaultCases)
    {
        const Vst::ParameterInfo* info = findInfo (infos, Vst::ParamID (c.address));
        ASSERT_NE (info, nullptr) << c.what;
        EXPECT_DOUBLE_EQ (info->defaultNormalizedValue, c.expectedDefault) << c.what;
        // The controller's current value must start at the default too, not only the published
        // info.
        EXPECT_DOUBLE_EQ (host.controller->getParamNormalized (info->id), c.expectedDefault) << c.what;
    }
}

TEST (ProcessorParameters, UnitParametersArePlainAutomatableAndContinuous)
{
    HostedProcessor host (fakeUnitWith ({{0x2A, "gain", "Gain", 0.f, 1.f, 0.5f}}));
    const auto infos = host.parameterInfos ();
    ASSERT_FALSE (infos.empty ());
    // Unit parameters come before the controller parameters, so the only one this fake has is at
    // the front.
    const Vst::ParameterInfo& info = infos.front ();
    EXPECT_EQ (info.id, 0x2Au);
    EXPECT_EQ (utf8 (info.title), "Gain");
    EXPECT_EQ (utf8 (info.shortTitle), "");
    EXPECT_EQ (utf8 (info.units), "");
    EXPECT_EQ (info.stepCount, 0);
    EXPECT_EQ (info.unitId, Vst::kRootUnitId);
    // Compared for equality, not masked: an additional flag, such as read-only or hidden, fails
    // here as well.
    EXPECT_EQ (info.flags, Vst::ParameterInfo::kCanAutomate);
}

// --- titles ---------------------------------------------------------------

struct TitleCase
{
    const char* what;
    // nullopt means the unit gives no such string, which is a different case from an empty one;
    // both fall through to the next source of a title.
    std::optional<std::string> identifier;
    std::optional<std::string> displayName;
    std::u16string expected;
};

// A title field holds 128 UTF-16 units including the terminator, hence the cut at 127. U+1F600
// takes two units: after 126 letters it would need 128, so the whole pair is dropped, while after
// 125 it fits exactly. One invalid byte makes the whole string read as Latin-1, so 0xE9 becomes
// U+00E9. Some literals are split because a hex escape would otherwise swallow a following letter
// such as 'a' or 'e'.
const TitleCase kTitleCases[] = {
    {"display name", "cutoff", "Cutoff", u"Cutoff"},
    {"identifier without display name", "cutoff", std::nullopt, u"cutoff"},
    {"identifier for an empty display name", "cutoff", "", u"cutoff"},
    {"neither", std::nullopt, std::nullopt, u""},
    {"cut at 127", std::nullopt, std::string (200, 'x'), std::u16string (127, u'x')},
    {"exactly 127", std::nullopt, std::string (127, 'y'), std::u16string (127, u'y')},
    {"UTF-8 decoded", std::nullopt,
     "Gr\xC3\xBC\xC3\x9F"
     "e \xE2\x82\xAC",
     u"Grüße €"},
    {"a pair is not split at the cut", std::nullopt, std::string (126, 'a') + "\xF0\x9F\x98\x80",
     std::u16string (126, u'a')},
    {"a pair that fits", std::nullopt, std::string (125, 'a') + "\xF0\x9F\x98\x80",
     std::u16string (125, u'a') + u"\U0001F600"},
    {"invalid UTF-8 read as Latin-1", std::nullopt,
     "\xFF"
     "ab\xE9",
     u"\u00FFab\u00E9"},
};

TEST (ProcessorParameters, TitlesComeFromDisplayNameOrIdentifier)
{
    std::vector<FakeParameter> parameters;
    uint64_t address = 1;
    for (const auto& c : kTitleCases)
        parameters.push_back ({address++, c.identifier, c.displayName, 0.f, 1.f, 0.f});
    HostedProcessor host (fakeUnitWith (parameters));
    const auto infos = host.parameterInfos ();
    // Restarts the numbering of the first loop: both passes walk the table in the same order, so
    // row n has ID n, counted from 1. A change to one loop's numbering must be made in the other.
    address = 1;
    for (const auto& c : kTitleCases)
    {
        const Vst::ParameterInfo* info = findInfo (infos, Vst::ParamID (address++));
        ASSERT_NE (info, nullptr) << c.what;
        // The string is built up to the first zero, so this also relies on the title being
        // terminated, even when it was cut.
        EXPECT_EQ (std::u16string (reinterpret_cast<const char16_t*> (info->title)), c.expected) << c.what;
    }
}

// --- order ----------------------------------------------------------------

TEST (ProcessorParameters, UnitParametersInTreeOrderThenTheControllerParameters)
{
    // The addresses are deliberately out of numeric order (7 before 3), so a list sorted by ID
    // would fail.
    const std::vector<FakeParameter> unitParameters {
        {7, "seven", "Seven", 0.f, 1.f, 0.f},
        {3, "three", "Three", 0.f, 1.f, 0.f},
        {0x9000, "mod", "Mod Ch1", 0.f, 1.f, 0.f},
    };
    HostedProcessor host (fakeUnitWith (unitParameters));
    const auto infos = host.parameterInfos ();
    ASSERT_EQ (infos.size (), unitParameters.size () + kControllerParameterCount);
    for (size_t i = 0; i < unitParameters.size (); ++i)
        EXPECT_EQ (infos[i].id, Vst::ParamID (unitParameters[i].address)) << i;

    // restingValue: the controller's value at rest, its parameter's default.
    const struct
    {
        int controller;
        const char* name;
        int restingValue;
    } rows[] = {
        {5, "Portamento Time", 0},  {10, "Pan", 64},         {64, "Sustain", 0},    {65, "Portamento SW", 0},
        {84, "Portamento Ctrl", 0}, {11, "Expression", 127}, {101, "RPN MSB", 127}, {100, "RPN LSB", 127},
        {99, "NRPN MSB", 127},      {98, "NRPN LSB", 127},   {6, "Data Entry", 0},  {38, "Data Entry LSB", 0}};
    // Runs on through both loops without a reset, which pins the order: all twelve rows of one
    // channel, then those of the next.
    size_t index = unitParameters.size ();
    for (int channel = 0; channel < 16; ++channel)
    {
        for (const auto& row : rows)
        {
            const Vst::ParameterInfo& info = infos[index++];
            char title[64];
            std::snprintf (title, sizeof (title), "%s Ch%d", row.name, channel + 1);
            EXPECT_EQ (utf8 (info.title), title);
            // For channel 15 and controller 38 (0x26) this is 0x10000000 + 0xF00 + 0x26 =
            // 0x10000F26, the last ID of the list.
            EXPECT_EQ (info.id, Vst::ParamID (0x10000000 + channel * 0x100 + row.controller)) << title;
            // The divisor has to be a double: Pan's 64 / 127 in integers would be 0 instead of
            // about 0.504.
            EXPECT_EQ (info.defaultNormalizedValue, row.restingValue / 127.0) << title;
            EXPECT_EQ (info.flags, Vst::ParameterInfo::kCanAutomate) << title;
            EXPECT_EQ (info.stepCount, 0) << title;
            EXPECT_EQ (info.unitId, Vst::kRootUnitId) << title;
        }
    }
    // Both ends again as literals, so that an error shared by the formulas above and the processor
    // would still show.
    EXPECT_EQ (utf8 (infos[unitParameters.size ()].title), "Portamento Time Ch1");
    EXPECT_EQ (infos[unitParameters.size ()].id, kFirstControllerId);
    EXPECT_EQ (utf8 (infos.back ().title), "Data Entry LSB Ch16");
    EXPECT_EQ (infos.back ().id, 0x10000F26u);
}

TEST (ProcessorParameters, AnEmptyTreeStillGivesTheControllerParameters)
{
    // A unit is loaded here and merely has no parameters. The next test has no unit at all, and
    // there the controller parameters are missing too.
    HostedProcessor host (fakeUnitWith ({}));
    const auto infos = host.parameterInfos ();
    ASSERT_EQ (infos.size (), size_t (kControllerParameterCount));
    EXPECT_EQ (infos.front ().id, kFirstControllerId);
}

TEST (ProcessorParameters, AnInstanceWithoutUnitHasNoParameters)
{
    FakeUnitConfig config;
    config.instantiation = Pelmora::FakeUnits::Instantiation::Error;
    HostedProcessor host (config);
    // The failed load must not cost the host its controller; it is there and reports an empty
    // list.
    ASSERT_TRUE (host.controller);
    EXPECT_EQ (host.controller->getParameterCount (), 0);
}

// A display name the unit cannot give as UTF-8 reads as empty: the title is
// the identifier, and the other parameters are there too.
TEST (ProcessorParameters, ADisplayNameWithoutUTF8FormFallsBackToTheIdentifier)
{
    // Has a display name on purpose: if "unused" turned up as the title, the flag below would have
    // been ignored.
    FakeParameter odd {0x21, "oddName", "unused", 0.f, 1.f, 0.f};
    odd.displayNameWithoutUTF8 = true;
    HostedProcessor host (fakeUnitWith ({{0x20, "plain", "Plain", 0.f, 1.f, 0.f}, odd}));
    const auto infos = host.parameterInfos ();
    ASSERT_NE (findInfo (infos, 0x20), nullptr);
    ASSERT_NE (findInfo (infos, 0x21), nullptr);
    EXPECT_EQ (utf8 (findInfo (infos, 0x21)->title), "oddName");
}

// --- one parameter per ID -------------------------------------------------

TEST (ProcessorParameters, EveryIdIsPublishedOnce)
{
    // Order matters in this list. "Wide" stands before "Answer", so if its address were cut to 32
    // bits it would take ID 0x2A first, and the title check below would find "Wide". In the same
    // way "First" must win over the later "Second".
    const std::vector<FakeParameter> unitParameters {
        {0x40, "first", "First", 0.f, 1.f, 0.25f},
        {0x40, "second", "Second", 0.f, 100.f, 50.f},
        // Sustain Ch4's ID.
        {0x10000340, "clash", "Clash", 0.f, 1.f, 0.f},
        // The largest address that fits in 31 bits, then beyond: negative as
        // a tag, and one whose low bits are 0x2A.
        {0x7FFFFFFF, "top", "Top", 0.f, 1.f, 0.f},
        {0x80000000, "high", "High", 0.f, 1.f, 0.f},
        {0xFFFFFFFF, "highest", "Highest", 0.f, 1.f, 0.f},
        {0x10000002A, "wide", "Wide", 0.f, 1.f, 0.f},
        {0x2A, "answer", "Answer", 0.f, 1.f, 0.f},
    };
    HostedProcessor host (fakeUnitWith (unitParameters));
    const auto infos = host.parameterInfos ();

    // 0x40 once, under the first title; 0x2A and 0x7FFFFFFF once, as
    // themselves; the three wide addresses not at all; the controller ID as
    // the controller parameter.
    EXPECT_EQ (infos.size (), size_t (3 + kControllerParameterCount));
    ASSERT_NE (findInfo (infos, 0x7FFFFFFF), nullptr);
    EXPECT_EQ (utf8 (findInfo (infos, 0x7FFFFFFF)->title), "Top");
    EXPECT_EQ (findInfo (infos, 0x80000000), nullptr);
    // Covers the controller parameters as well, so a clash between the two groups shows up
    // whichever entry came first.
    for (const auto& info : infos)
        EXPECT_EQ (countId (infos, info.id), 1) << std::hex << info.id;
    ASSERT_NE (findInfo (infos, 0x40), nullptr);
    EXPECT_EQ (utf8 (findInfo (infos, 0x40)->title), "First");
    ASSERT_NE (findInfo (infos, 0x2A), nullptr);
    EXPECT_EQ (utf8 (findInfo (infos, 0x2A)->title), "Answer");
    ASSERT_NE (findInfo (infos, 0x10000340), nullptr);
    EXPECT_EQ (utf8 (findInfo (infos, 0x10000340)->title), "Sustain Ch4");
    // The container renumbers negative tags by its count: nothing may sit
    // at the IDs such a tag would have taken.
    for (Vst::ParamID id = 0; id < 8; ++id)
        EXPECT_EQ (findInfo (infos, id), nullptr) << id;
}

// The published parameter (the first with the address) also converts: its
// default, a host change and a report all use its range.
TEST (ProcessorParameters, ADuplicateAddressPublishesAndConvertsWithTheFirstParameter)
{
    // The two ranges differ so that each step shows which one was used: the default would be 0.5
    // with the second parameter instead of 0.25, the host's 0.5 would reach the unit as 50, and
    // the report of 0.75 would come out as 0.0075.
    HostedProcessor host (fakeUnitWith ({
        {0x40, "first", "First", 0.f, 1.f, 0.25f},
        {0x40, "second", "Second", 0.f, 100.f, 50.f},
    }));
    const auto infos = host.parameterInfos ();
    ASSERT_FALSE (infos.empty ());
    EXPECT_EQ (utf8 (infos[0].title), "First");
    EXPECT_DOUBLE_EQ (infos[0].defaultNormalizedValue, 0.25);
    EXPECT_EQ (std::count_if (infos.begin (), infos.end (), [] (const auto& info) { return info.id == 0x40; }), 1);

    host.activate ();
    const auto parameterEvents = host.unitValuesAfterPoint (0x40, 0, 0.5);
    ASSERT_EQ (parameterEvents.size (), 1u);
    EXPECT_EQ (parameterEvents[0].address, 0x40u);
    EXPECT_EQ (parameterEvents[0].value, 0.5f);

    // The opposite direction: the unit's plain value is normalized and comes out as a point of the
    // next block processed.
    host.unit ()->reportFromOwnThread (0x40, 0.75f);
    ProcessBlock block;
    host.process (block);
    const auto points = block.outputPoints ();
    ASSERT_EQ (points.size (), 1u);
    EXPECT_DOUBLE_EQ (points[0].value, 0.75);
}

TEST (ProcessorParameters, AUnitAddressAtAControllerIdLeavesTheIdAControlChange)
{
    HostedProcessor host (fakeUnitWith ({{0x10000340, "clash", "Clash", 0.f, 1.f, 0.f}}));
    host.activate ();
    // The unit must not see a parameter event at its own address; the change arrives as MIDI
    // instead.
    EXPECT_TRUE (host.unitValuesAfterPoint (0x10000340, 0, 1.0).empty ());
    const auto midi = midiOfLastRender (*host.unit ());
    ASSERT_EQ (midi.size (), 1u);
    // 0xB3 is a control change on channel 3 counted from 0, 0x40 is controller 64, and the
    // normalized 1.0 becomes 127 (0x7F).
    EXPECT_EQ (midi[0].bytes, (std::array<uint8_t, 3> {0xB3, 0x40, 0x7F}));
}

TEST (ProcessorParameters, WideAddressesReachNeitherWayUnderATruncatedId)
{
    HostedProcessor host (fakeUnitWith ({
        {0x10000002A, "wide", "Wide", 0.f, 1.f, 0.f},
        {0x2A, "answer", "Answer", 0.f, 10.f, 0.f},
    }));
    host.activate ();
    ProcessBlock block;
    // The wide parameter's report must not come out as a change of 0x2A.
    host.unit ()->reportFromOwnThread (0x10000002A, 1.f);
    block.addPoint (0x2A, 0, 0.5);
    host.process (block);
    EXPECT_TRUE (block.outputPoints ().empty ());
    const auto parameterEvents = unitValuesOfLastRender (*host.unit ());
    ASSERT_EQ (parameterEvents.size (), 1u);
    EXPECT_EQ (parameterEvents[0].address, 0x2Au);
    // 0.5 of the range 0..10. With the wide parameter's range 0..1 the unit would have got 0.5.
    EXPECT_EQ (parameterEvents[0].value, 5.f);
}

// --- building again -------------------------------------------------------

TEST (ProcessorParameters, ASecondInitializeAddsNothing)
{
    HostedProcessor host (fakeUnitWith ({{0x2A, "answer", "Answer", 0.f, 1.f, 0.f}}));
    const int32 count = host.controller->getParameterCount ();
    // Initializing again without a terminate between is refused, and the count taken before the
    // call shows that the refusal left the list as it was.
    EXPECT_EQ (host.instance.component ()->initialize (host.instance.hostContext ()), kResultFalse);
    EXPECT_EQ (host.controller->getParameterCount (), count);
}

TEST (ProcessorParameters, TerminateAndInitializeOfferTheParametersAgain)
{
    HostedProcessor host (fakeUnitWith ({{0x2A, "answer", "Answer", 0.f, 10.f, 0.f}}));
    // Copies taken while the instance is initialized; after terminate the controller has no
    // parameters left to compare with.
    const auto before = host.parameterInfos ();
    ASSERT_EQ (host.instance.terminate (), kResultOk);
    EXPECT_EQ (host.controller->getParameterCount (), 0);
    // The same instance and controller are used again, so parameters left over from the first
    // round would show as a longer list or repeated IDs.
    ASSERT_EQ (host.instance.initialize (), kResultOk);

    const auto after = host.parameterInfos ();
    ASSERT_EQ (after.size (), before.size ());
    for (size_t i = 0; i < after.size (); ++i)
    {
        EXPECT_EQ (after[i].id, before[i].id) << i;
        EXPECT_EQ (utf8 (after[i].title), utf8 (before[i].title)) << i;
    }

    // The ranges are back too: a host change still reaches the unit scaled.
    host.activate ();
    // The range 0..10 turns 0.5 into 5. If only the IDs and titles had been rebuilt, the value
    // would not arrive scaled.
    const auto parameterEvents = host.unitValuesAfterPoint (0x2A, 0, 0.5);
    ASSERT_EQ (parameterEvents.size (), 1u);
    EXPECT_EQ (parameterEvents[0].value, 5.f);
}

} // namespace
} // namespace Pelmora::Test
