// The buses an instance offers after initialize, through a refused second
// initialize and through terminate and initialize again.

#include "support/plugininstance.h"

#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Steinberg;
using Pelmora::Test::PluginClass;
using Pelmora::Test::PluginInstance;

// One combination of media type and direction. The helpers below walk all four combinations, so a
// bus that turns up in an unexpected place is noticed as well.
struct BusKind
{
    const char* what;
    Vst::MediaType mediaType;
    Vst::BusDirection direction;
};

const BusKind kBusKinds[] = {
    {"audio inputs", Vst::kAudio, Vst::kInput},
    {"audio outputs", Vst::kAudio, Vst::kOutput},
    {"event inputs", Vst::kEvent, Vst::kInput},
    {"event outputs", Vst::kEvent, Vst::kOutput},
};

// Bus names are arrays of 16-bit characters. Copying stops at the terminator, or at the end of the
// array if there is none, and anything outside ASCII becomes '?', so a wrong name still prints
// readably.
std::string busName (const Vst::BusInfo& info)
{
    std::string name;
    for (auto c : info.name)
    {
        if (!c)
            break;
        name.push_back (c < 0x80 ? static_cast<char> (c) : '?');
    }
    return name;
}

// Exactly one stereo audio output and one event input, nothing else.
struct ExpectedBus
{
    const char* name;
    Vst::MediaType mediaType;
    Vst::BusDirection direction;
    int32 channelCount;
};

// The single source for both checks: the counts per kind are derived from it and each row is
// compared field by field. A bus added to the plug-in needs a row here.
const ExpectedBus kInitializedBuses[] = {
    {"Stereo Out", Vst::kAudio, Vst::kOutput, 2},
    {"Event In", Vst::kEvent, Vst::kInput, 1},
};

// Counts the rows that match the kind: audio outputs give 1, audio inputs give 0.
int32 initializedBusCount (const BusKind& kind)
{
    int32 count = 0;
    for (const auto& bus : kInitializedBuses)
        count += bus.mediaType == kind.mediaType && bus.direction == kind.direction ? 1 : 0;
    return count;
}

void expectNoBuses (Vst::IComponent& component)
{
    for (const auto& kind : kBusKinds)
        EXPECT_EQ (component.getBusCount (kind.mediaType, kind.direction), 0) << kind.what;
}

// Compares the counts first, then the details of each bus. An ASSERT that fails in here leaves
// only this helper, and the calling test goes on.
void expectInitializedBuses (Vst::IComponent& component, const char* when)
{
    // Adds the caller's wording to every failure below, since several tests share this helper.
    SCOPED_TRACE (when);
    for (const auto& kind : kBusKinds)
        EXPECT_EQ (component.getBusCount (kind.mediaType, kind.direction), initializedBusCount (kind)) << kind.what;

    for (const auto& expected : kInitializedBuses)
    {
        // Index 0 is enough because no two rows share a kind. A second bus of the same kind would
        // need its own index.
        Vst::BusInfo info {};
        ASSERT_EQ (component.getBusInfo (expected.mediaType, expected.direction, 0, info), kResultTrue)
            << expected.name;
        EXPECT_EQ (busName (info), expected.name);
        EXPECT_EQ (info.mediaType, expected.mediaType) << expected.name;
        EXPECT_EQ (info.direction, expected.direction) << expected.name;
        EXPECT_EQ (info.channelCount, expected.channelCount) << expected.name;
        EXPECT_EQ (info.busType, Vst::kMain) << expected.name;
        // Compared as a whole, so an additional flag fails too.
        EXPECT_EQ (info.flags, static_cast<uint32> (Vst::BusInfo::kDefaultActive)) << expected.name;
    }

    // The stereo output starts out as left and right.
    auto processor = Steinberg::FUnknownPtr<Vst::IAudioProcessor> (&component);
    ASSERT_TRUE (processor);
    // Starts as a value other than stereo, so the check below passes only if the call filled it
    // in.
    Vst::SpeakerArrangement arrangement = 0;
    ASSERT_EQ (processor->getBusArrangement (Vst::kOutput, 0, arrangement), kResultTrue);
    EXPECT_EQ (arrangement, Vst::SpeakerArr::kStereo);
}

// Runs each test once per plug-in class, with a fresh instance that is not yet initialized.
class ProcessorBuses : public ::testing::TestWithParam<PluginClass>
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests may dereference
    // component () without checking it.
    void SetUp () override { ASSERT_NE (instance.component (), nullptr); }

    PluginInstance instance {GetParam ()};
};

TEST_P (ProcessorBuses, NoneBeforeInitialize)
{
    expectNoBuses (*instance.component ());
}

TEST_P (ProcessorBuses, InitializeAddsStereoOutAndEventIn)
{
    ASSERT_EQ (instance.initialize (), kResultOk);
    expectInitializedBuses (*instance.component (), "after initialize");
}

TEST_P (ProcessorBuses, SecondInitializeIsRefusedAndAddsNoBuses)
{
    ASSERT_EQ (instance.initialize (), kResultOk);
    // Goes to the component directly, with the same host context as the instance. The refusal must
    // leave the buses of the first call in place.
    EXPECT_EQ (instance.component ()->initialize (instance.hostContext ()), kResultFalse);
    expectInitializedBuses (*instance.component (), "after a second initialize");
}

// Without a context the base would not notice the second call; only the
// first may add the buses (and the parameters).
TEST_P (ProcessorBuses, InitializeTwiceWithoutAContextAddsTheBusesOnce)
{
    IPtr<Vst::IComponent> component = instance.component ();
    ASSERT_EQ (component->initialize (nullptr), kResultOk);
    IPtr<Vst::IEditController> controller = FUnknownPtr<Vst::IEditController> (component);
    ASSERT_TRUE (controller);
    // Taken between the two calls, so parameters added a second time would show up as a higher
    // count.
    const int32 parameterCount = controller->getParameterCount ();
    EXPECT_EQ (component->initialize (nullptr), kResultFalse);
    expectInitializedBuses (*component, "after a second initialize without a context");
    EXPECT_EQ (controller->getParameterCount (), parameterCount);
    // The test initialized the component itself, without instance.initialize (), so it also ends
    // that initialization itself.
    EXPECT_EQ (component->terminate (), kResultOk);
}

// Buses left over from the first round would make the counts 2 instead of 1 after the second
// initialize.
TEST_P (ProcessorBuses, TerminateRemovesThemAndInitializeAddsThemOnceAgain)
{
    ASSERT_EQ (instance.initialize (), kResultOk);
    ASSERT_EQ (instance.terminate (), kResultOk);
    expectNoBuses (*instance.component ());

    ASSERT_EQ (instance.initialize (), kResultOk);
    expectInitializedBuses (*instance.component (), "after terminate and initialize");
}

// Audio outputs and event inputs have one bus each, so index 1 is the first invalid one. There are
// no audio inputs, so index 0 is already past the end.
TEST_P (ProcessorBuses, BusInfoPastTheLastBusIsAnInvalidArgument)
{
    ASSERT_EQ (instance.initialize (), kResultOk);
    Vst::BusInfo info {};
    EXPECT_EQ (instance.component ()->getBusInfo (Vst::kAudio, Vst::kOutput, 1, info), kInvalidArgument);
    EXPECT_EQ (instance.component ()->getBusInfo (Vst::kAudio, Vst::kInput, 0, info), kInvalidArgument);
    EXPECT_EQ (instance.component ()->getBusInfo (Vst::kEvent, Vst::kInput, 1, info), kInvalidArgument);
}

// The empty first argument leaves the suite name without a prefix. The lambda names each case
// after its plug-in class; GoogleTest needs these names to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P (, ProcessorBuses, ::testing::ValuesIn (Pelmora::Test::expectedPluginClasses ()),
                          [] (const auto& paramInfo) { return Pelmora::Test::pluginClassTestName (paramInfo.param); });

} // namespace
