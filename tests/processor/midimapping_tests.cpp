// IMidiMapping of both classes: per-channel controls to the unit's
// channel-control addresses (folded onto channel 0 in the plain class), the
// five controller parameters on their own channel, and every refusal.

#include "support/hostedprocessor.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <gtest/gtest.h>

namespace Pelmora::Test {
namespace {

using namespace Steinberg;

// Put into the ID before each call, so a test can tell a written ID from one left alone. No
// expected ID in the table below equals it.
constexpr Vst::ParamID kUntouched = 0xDEADBEEF;

struct MappingCase
{
    int16 channel;
    Vst::CtrlNumber controller;
    Vst::ParamID mpeId;
    Vst::ParamID plainId;
};

// A channel-control address is 0x9000 + channel * 0x100 + control: pitch bend on channel 3 is
// 0x9307 in the MPE class and, folded, 0x9007 in the plain one. Controller parameters count from
// 0x10000000 instead, so channel 3 with controller 64 (0x40) gives 0x10000340.
const MappingCase kMappingCases[] = {
    {3, Vst::kPitchBend, 0x9307, 0x9007},
    {3, Vst::kAfterTouch, 0x9302, 0x9002},
    {3, 74, 0x9304, 0x9004},
    {3, 1, 0x9300, 0x9000},
    {3, 2, 0x9301, 0x9001},
    {3, 4, 0x9303, 0x9003},
    {3, 7, 0x9309, 0x9009},
    {0, Vst::kPitchBend, 0x9007, 0x9007},
    {15, 1, 0x9F00, 0x9000},
    {15, 7, 0x9F09, 0x9009},
    // The controller parameters keep their channel in both classes.
    {3, 64, 0x10000340, 0x10000340},
    {0, 5, 0x10000005, 0x10000005},
    {0, 10, 0x1000000A, 0x1000000A},
    {7, 65, 0x10000741, 0x10000741},
    {15, 84, 0x10000F54, 0x10000F54},
    // Expression and the parameter-number controllers, which a unit must
    // see as messages in order (its bend range, its MPE zones).
    {2, 11, 0x1000020B, 0x1000020B},
    {0, 101, 0x10000065, 0x10000065},
    {0, 100, 0x10000064, 0x10000064},
    {15, 6, 0x10000F06, 0x10000F06},
    {4, 38, 0x10000426, 0x10000426},
    {9, 99, 0x10000963, 0x10000963},
    {9, 98, 0x10000962, 0x10000962},
};

// Each test gets its own instance, initialized over the default fake but not activated: the
// mapping has to answer before processing is set up.
class MidiMapping : public ::testing::TestWithParam<PluginClass>
{
protected:
    HostedProcessor host {{}, GetParam ()};
};

TEST_P (MidiMapping, MapsEachKnownController)
{
    ASSERT_TRUE (host.mapping);
    for (const auto& c : kMappingCases)
    {
        Vst::ParamID id = kUntouched;
        EXPECT_EQ (host.mapping->getMidiControllerAssignment (0, c.channel, c.controller, id), kResultTrue)
            << "channel " << c.channel << " controller " << c.controller;
        EXPECT_EQ (id, GetParam ().plainVariant ? c.plainId : c.mpeId)
            << std::hex << "channel " << c.channel << " controller " << c.controller;
    }
}

TEST_P (MidiMapping, TheControllerParametersItNamesExist)
{
    const auto infos = host.parameterInfos ();
    Vst::ParamID id = kUntouched;
    ASSERT_EQ (host.mapping->getMidiControllerAssignment (0, 3, 64, id), kResultTrue);
    Vst::ParameterInfo info {};
    // Counting from the end keeps the index right however many parameters the unit has. 3 * 12
    // skips channels 0 to 2, and 2 is Sustain's place among a channel's twelve.
    ASSERT_EQ (host.controller->getParameterInfo (host.controller->getParameterCount () - 16 * 12 + 3 * 12 + 2, info),
               kResultOk);
    EXPECT_EQ (info.id, id);
    EXPECT_EQ (utf8 (info.title), "Sustain Ch4");
}

struct RefusalCase
{
    const char* what;
    int32 bus;
    int16 channel;
    Vst::CtrlNumber controller;
};

// Each row spoils one argument and keeps the others valid, so the refusal can only come from that
// one. Controllers 1 and 64 stand for the two kinds of ID; 130 lies just past kPitchBend (129).
const RefusalCase kRefusalCases[] = {
    {"channel 16", 0, 16, 1},    {"channel -1", 0, -1, 1},      {"channel -1, controller parameter", 0, -1, 64},
    {"bus 1", 1, 0, 1},          {"bus -1", -1, 0, 64},         {"controller 0", 0, 0, 0},
    {"controller 3", 0, 0, 3},   {"controller 91", 0, 0, 91},   {"controller 121", 0, 0, 121},
    {"controller 71", 0, 0, 71}, {"controller 127", 0, 0, 127}, {"controller 130", 0, 0, 130},
    {"controller -1", 0, 0, -1},
};

TEST_P (MidiMapping, RefusesWhatItDoesNotMapAndLeavesTheIdAlone)
{
    for (const auto& c : kRefusalCases)
    {
        Vst::ParamID id = kUntouched;
        EXPECT_EQ (host.mapping->getMidiControllerAssignment (c.bus, c.channel, c.controller, id), kResultFalse)
            << c.what;
        EXPECT_EQ (id, kUntouched) << c.what;
    }
}

TEST_P (MidiMapping, WithoutUnitEveryRequestIsRefused)
{
    // The unit fails to load, yet the instance still offers its mapping. The rows are those the
    // first test maps, so only the missing unit can explain a refusal.
    Pelmora::FakeUnits::FakeUnitConfig config;
    config.instantiation = Pelmora::FakeUnits::Instantiation::Error;
    HostedProcessor unloaded (config, GetParam ());
    ASSERT_TRUE (unloaded.mapping);
    for (const auto& c : kMappingCases)
    {
        Vst::ParamID id = kUntouched;
        EXPECT_EQ (unloaded.mapping->getMidiControllerAssignment (0, c.channel, c.controller, id), kResultFalse);
        EXPECT_EQ (id, kUntouched);
    }
}

INSTANTIATE_TEST_SUITE_P (Classes, MidiMapping, ::testing::ValuesIn (expectedPluginClasses ()),
                          [] (const auto& paramInfo) { return pluginClassTestName (paramInfo.param); });

} // namespace
} // namespace Pelmora::Test
