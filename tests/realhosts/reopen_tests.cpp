// A project reopened the way real hosts reopen it, through the built bundle
// with the reference instrument: the component's setState, the controller's
// setComponentState on the same bytes, every parameter read back from the
// controller, and (as Ardour does) every parameter sent back in the first
// processing call, kept as 32-bit floats on the way as Ardour and JUCE keep
// them. The reopened instance must hold what was saved, give the same bytes
// and sound the same.
#include "support/processblock.h"
#include "hostileunits.h"
#include "support/hostreads.h"
#include "support/plugininstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <thread>

namespace Pelmora::HostileTests {

// The host toolkit (tests/support).
using namespace Pelmora::Test;

namespace {

using namespace Steinberg;

constexpr double kSampleRate = 48000.0;
constexpr int32 kBlock = 256;
// The reference instrument's preset selector and filter cutoff.
constexpr Vst::ParamID kPresetId = 0;
constexpr Vst::ParamID kCutoffId = 8;
// "Warm Pad" (2 of presets 0 to 5), and a cutoff, as a host that keeps
// floats sends them.
constexpr Vst::ParamValue kPresetValue = double (2.f / 5.f);
constexpr Vst::ParamValue kCutoffValue = double (0.3f);
// The unit reports a preset's values from a thread of its own: the host
// goes on processing until a few blocks in a row bring no report.
constexpr int kQuietBlocks = 5;
constexpr int kMostSettleBlocks = 400;
constexpr auto kSettlePause = std::chrono::milliseconds (5);
constexpr int32 kNoteBlocks = 24;
constexpr int16 kPitch = 57;
// How far the controller's value may be from the saved one when the host
// had set a value that the unit holds as the nearest float.
constexpr double kSameUnitValue = 1e-6;

// The host's component handler: counts the restarts that ask it to read the
// parameter values again.
class RestartCounter : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if (flags & Vst::kParamValuesChanged)
            ++valueRestarts;
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        QUERY_INTERFACE (requested, obj, FUnknown::iid, Vst::IComponentHandler)
        QUERY_INTERFACE (requested, obj, Vst::IComponentHandler::iid, Vst::IComponentHandler)
        *obj = nullptr;
        return kNoInterface;
    }
    // Owned by the test, which outlives the plug-in's use of it.
    uint32 PLUGIN_API addRef () override { return 1; }
    uint32 PLUGIN_API release () override { return 1; }

    int valueRestarts {0};
};

bool isUnitParameter (Vst::ParamID id)
{
    return id < 0x10000000;
}

// The host's side of the controller: the values the plug-in reported in a
// block become the controller's, as hosts do with output changes.
void adoptReportedChanges (ProcessBlock& block, Vst::IEditController& controller)
{
    Vst::ParameterChanges& changes = block.outputChanges;
    for (int32 index = 0; index < changes.getParameterCount (); ++index)
    {
        Vst::IParamValueQueue* queue = changes.getParameterData (index);
        int32 offset = 0;
        Vst::ParamValue value = 0;
        if (queue && queue->getPointCount () > 0 &&
            queue->getPoint (queue->getPointCount () - 1, offset, value) == kResultOk)
            controller.setParamNormalized (queue->getParameterId (), value);
    }
}

// One block with the given points, set on the controller too as a host does.
void processPoints (PluginInstance& host, ProcessBlock& block, const std::map<Vst::ParamID, Vst::ParamValue>& points)
{
    block.begin (kBlock);
    for (const auto& [id, value] : points)
    {
        block.addPoint (id, 0, value);
        host.controller ()->setParamNormalized (id, value);
    }
    ASSERT_EQ (block.process (*host.processor ()), kResultOk);
    adoptReportedChanges (block, *host.controller ());
}

void settle (PluginInstance& host, ProcessBlock& block)
{
    int quiet = 0;
    for (int index = 0; index < kMostSettleBlocks && quiet < kQuietBlocks; ++index)
    {
        std::this_thread::sleep_for (kSettlePause);
        ASSERT_NO_FATAL_FAILURE (processPoints (host, block, {}));
        quiet = block.outputChanges.getParameterCount () == 0 ? quiet + 1 : 0;
    }
    ASSERT_EQ (quiet, kQuietBlocks) << "the unit kept reporting";
}

std::map<Vst::ParamID, Vst::ParamValue> controllerValues (Vst::IEditController& controller)
{
    std::map<Vst::ParamID, Vst::ParamValue> values;
    for (const Vst::ParamID id : parameterIds (controller))
        values[id] = controller.getParamNormalized (id);
    return values;
}

// The same notes into an instance freshly activated: both channels, every frame.
std::vector<float> renderNotes (PluginInstance& host)
{
    EXPECT_EQ (host.component ()->setActive (false), kResultOk);
    EXPECT_EQ (host.component ()->setActive (true), kResultOk);
    std::vector<float> samples;
    ProcessBlock block {kHostileCapacity};
    for (int32 index = 0; index < kNoteBlocks; ++index)
    {
        block.begin (kBlock);
        if (index == 0)
            block.addNoteOn (0, kPitch, 0.9f, 0);
        if (index == kNoteBlocks / 2)
            block.addNoteOff (0, kPitch, 0.f, 0);
        EXPECT_EQ (block.process (*host.processor ()), kResultOk);
        for (int32 channel = 0; channel < kOutputChannels; ++channel)
            samples.insert (samples.end (), block.channel (channel), block.channel (channel) + kBlock);
    }
    return samples;
}

float peakOf (const float* samples, size_t count)
{
    float peak = 0.f;
    for (size_t i = 0; i < count; ++i)
        peak = std::max (peak, std::fabs (samples[i]));
    return peak;
}

class Reopen : public testing::TestWithParam<Pelmora::Test::PluginClass>
{
protected:
    std::unique_ptr<PluginInstance> activeInstance ()
    {
        auto host = std::make_unique<PluginInstance> (GetParam ());
        EXPECT_TRUE (host->complete ());
        EXPECT_EQ (host->initialize (), kResultOk);
        Vst::ProcessSetup setup = processSetup (kBlock, kSampleRate);
        EXPECT_EQ (host->processor ()->setupProcessing (setup), kResultOk);
        EXPECT_EQ (host->component ()->setActive (true), kResultOk);
        return host;
    }

    std::unique_ptr<FakeUnits::FakeUnitRegistration> registration {registerUnit (UnitKind::Reference)};
};

TEST_P (Reopen, RestoredInstanceShowsSavesAndSoundsAsTheSavedOne)
{
    RestartCounter handler; // outlives the instances that may hold it

    // The session as saved: another preset, then a cutoff of the user's.
    auto saved = activeInstance ();
    ProcessBlock block {kHostileCapacity};
    ASSERT_NO_FATAL_FAILURE (processPoints (*saved, block, {{kPresetId, kPresetValue}}));
    ASSERT_NO_FATAL_FAILURE (settle (*saved, block));
    ASSERT_NO_FATAL_FAILURE (processPoints (*saved, block, {{kCutoffId, kCutoffValue}}));
    ASSERT_NO_FATAL_FAILURE (settle (*saved, block));
    const std::vector<uint8_t> bytes = savedState (*saved->component ());
    ASSERT_GT (bytes.size (), 4u);
    const auto savedValues = controllerValues (*saved->controller ());

    // The reopened session, set up as the host does before processing.
    auto reopened = std::make_unique<PluginInstance> (GetParam ());
    ASSERT_TRUE (reopened->complete ());
    ASSERT_EQ (reopened->initialize (), kResultOk);
    ASSERT_EQ (reopened->controller ()->setComponentHandler (&handler), kResultOk);
    const auto defaults = controllerValues (*reopened->controller ());
    ASSERT_EQ (restoreComponentState (*reopened->component (), bytes), kResultOk);
    EXPECT_EQ (handler.valueRestarts, 1) << "setState did not tell the host";
    ASSERT_EQ (restoreControllerState (*reopened->controller (), bytes), kResultOk);
    EXPECT_EQ (handler.valueRestarts, 2) << "setComponentState did not tell the host";
    const auto restoredValues = controllerValues (*reopened->controller ());
    ASSERT_EQ (restoredValues.size (), savedValues.size ());
    int unitParametersChanged = 0;
    for (const auto& [id, value] : savedValues)
    {
        EXPECT_NEAR (restoredValues.at (id), value, kSameUnitValue) << "parameter " << id;
        if (isUnitParameter (id) && defaults.at (id) != value)
            ++unitParametersChanged;
    }
    EXPECT_GT (unitParametersChanged, 2) << "the saved session differs too little from a new one to tell";
    EXPECT_NE (restoredValues.at (kPresetId), defaults.at (kPresetId));
    EXPECT_NE (restoredValues.at (kCutoffId), defaults.at (kCutoffId));

    // The host sends every value it read back in the first call, as floats.
    Vst::ProcessSetup setup = processSetup (kBlock, kSampleRate);
    ASSERT_EQ (reopened->processor ()->setupProcessing (setup), kResultOk);
    ASSERT_EQ (reopened->component ()->setActive (true), kResultOk);
    std::map<Vst::ParamID, Vst::ParamValue> everyValue;
    for (const auto& [id, value] : restoredValues)
        everyValue[id] = double (float (value));
    ASSERT_NO_FATAL_FAILURE (processPoints (*reopened, block, everyValue));
    ASSERT_NO_FATAL_FAILURE (settle (*reopened, block));
    EXPECT_EQ (savedState (*reopened->component ()), bytes) << "the resent values changed the unit";

    const std::vector<float> savedSound = renderNotes (*saved);
    const std::vector<float> reopenedSound = renderNotes (*reopened);
    EXPECT_GT (peakOf (savedSound.data (), savedSound.size ()), 0.01f);
    EXPECT_TRUE (savedSound == reopenedSound) << "the reopened session sounds different";
}

// A host that sends every parameter at its default (a new session that
// writes all values, or a reset) changes nothing: a note sounds on both
// channels, exactly as in an instance that was sent nothing.
TEST_P (Reopen, EveryParameterResentAtItsDefaultChangesNothing)
{
    auto untouched = activeInstance ();
    auto resent = activeInstance ();
    std::map<Vst::ParamID, Vst::ParamValue> defaults;
    for (int32 index = 0; index < resent->controller ()->getParameterCount (); ++index)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (resent->controller ()->getParameterInfo (index, info), kResultOk);
        defaults[info.id] = info.defaultNormalizedValue;
    }
    ProcessBlock block {kHostileCapacity};
    ASSERT_NO_FATAL_FAILURE (processPoints (*resent, block, defaults));

    const std::vector<float> expected = renderNotes (*untouched);
    const std::vector<float> sound = renderNotes (*resent);
    const size_t channelFrames = size_t (kBlock);
    float peaks[kOutputChannels] = {};
    for (size_t start = 0; start < sound.size (); start += kOutputChannels * channelFrames)
        for (int32 channel = 0; channel < kOutputChannels; ++channel)
            peaks[channel] =
                std::max (peaks[channel], peakOf (&sound[start + size_t (channel) * channelFrames], channelFrames));
    EXPECT_GT (peaks[0], 0.01f) << "left";
    EXPECT_GT (peaks[1], 0.01f) << "right";
    EXPECT_TRUE (sound == expected) << "the defaults changed the sound";
}

INSTANTIATE_TEST_SUITE_P (Classes, Reopen, testing::ValuesIn (pluginClasses ()), [] (const auto& paramInfo) {
    return Pelmora::Test::pluginClassTestName (paramInfo.param);
});

} // namespace
} // namespace Pelmora::HostileTests
