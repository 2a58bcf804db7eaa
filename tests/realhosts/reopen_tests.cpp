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
#include "support/statelayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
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
// Controller parameters: Pan on channel 1, Sustain on channel 2.
constexpr Vst::ParamID kPanCh1 = 0x1000000A;
constexpr Vst::ParamID kSustainCh2 = 0x10000140;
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

// The RMS of one channel of renderNotes' output (blocks of kBlock frames,
// left then right).
double channelRms (const std::vector<float>& samples, int32 channel)
{
    double sum = 0.0;
    size_t count = 0;
    for (size_t start = size_t (channel) * size_t (kBlock); start < samples.size ();
         start += size_t (kOutputChannels) * size_t (kBlock))
        for (size_t i = start; i < start + size_t (kBlock); ++i, ++count)
            sum += double (samples[i]) * samples[i];
    return count ? std::sqrt (sum / double (count)) : 0.0;
}

// A validator's restore check, in a seeded random order and repeated: the
// state taken, every published parameter set to a random value (through
// the controller and a processing call, as a host's generic editor does),
// the original state restored, each parameter read back, and the state
// taken again, which must be the original bytes. The controllers a user set
// come back with the rest, and so does the sound: Pan Ch1 hard left plays
// on the left.
TEST_P (Reopen, EveryParameterComesBackFromARestoreInAnyOrder)
{
    constexpr int kRepeats = 3;
    constexpr double kValidatorTolerance = 0.1;
    auto host = activeInstance ();
    ProcessBlock block {kHostileCapacity};
    ASSERT_NO_FATAL_FAILURE (processPoints (*host, block, {{kPanCh1, 0.0}, {kSustainCh2, 1.0}}));
    ASSERT_NO_FATAL_FAILURE (settle (*host, block));
    const std::vector<uint8_t> original = savedState (*host->component ());
    const auto before = controllerValues (*host->controller ());
    EXPECT_EQ (before.at (kPanCh1), 0.0);

    std::vector<Vst::ParamID> ids = parameterIds (*host->controller ());
    for (int repeat = 0; repeat < kRepeats; ++repeat)
    {
        SCOPED_TRACE (testing::Message () << "repeat " << repeat);
        std::mt19937 random (uint32_t (repeat + 1));
        std::shuffle (ids.begin (), ids.end (), random);
        for (const Vst::ParamID id : ids)
            ASSERT_NO_FATAL_FAILURE (
                processPoints (*host, block, {{id, std::uniform_real_distribution<double> (0.0, 1.0) (random)}}));

        ASSERT_EQ (restoreComponentState (*host->component (), original), kResultOk);
        ASSERT_EQ (restoreControllerState (*host->controller (), original), kResultOk);
        ASSERT_NO_FATAL_FAILURE (settle (*host, block));

        for (const auto& [id, value] : controllerValues (*host->controller ()))
            EXPECT_NEAR (value, before.at (id), kValidatorTolerance) << "parameter " << std::hex << id;
        EXPECT_EQ (savedState (*host->component ()), original) << "the state after the restore";
    }

    const std::vector<float> sound = renderNotes (*host);
    const double left = channelRms (sound, 0);
    const double right = channelRms (sound, 1);
    EXPECT_GT (left, 0.005);
    EXPECT_GT (left, 20.0 * right) << "Pan Ch1 restored hard left";
}

// A restore is no edit of the user's: the unit tells its observers about
// every value the state set, and none of that reaches the host as an output
// change. A change the unit then makes of its own (the values of a preset
// the host chose) still does.
TEST_P (Reopen, ARestoreIsNoEditButTheUnitsOwnChangesAreReported)
{
    auto saved = activeInstance ();
    ProcessBlock block {kHostileCapacity};
    ASSERT_NO_FATAL_FAILURE (processPoints (*saved, block, {{kPresetId, kPresetValue}}));
    ASSERT_NO_FATAL_FAILURE (settle (*saved, block));
    ASSERT_NO_FATAL_FAILURE (processPoints (*saved, block, {{kCutoffId, kCutoffValue}}));
    const std::vector<uint8_t> bytes = savedState (*saved->component ());

    auto reopened = activeInstance ();
    ASSERT_EQ (restoreComponentState (*reopened->component (), bytes), kResultOk);
    ASSERT_EQ (restoreControllerState (*reopened->controller (), bytes), kResultOk);
    int restoredReports = 0;
    for (int index = 0; index < kQuietBlocks; ++index)
    {
        std::this_thread::sleep_for (kSettlePause);
        ASSERT_NO_FATAL_FAILURE (processPoints (*reopened, block, {}));
        restoredReports += int (block.outputPoints ().size ());
    }
    EXPECT_EQ (restoredReports, 0) << "the restore came back to the host as edits";

    // Another preset: its values come from the unit, which may report them
    // as soon as the block that chose it has rendered.
    ASSERT_NO_FATAL_FAILURE (processPoints (*reopened, block, {{kPresetId, 0.0}}));
    int unitReports = int (block.outputPoints ().size ());
    for (int index = 0; index < kMostSettleBlocks && unitReports == 0; ++index)
    {
        std::this_thread::sleep_for (kSettlePause);
        ASSERT_NO_FATAL_FAILURE (processPoints (*reopened, block, {}));
        unitReports += int (block.outputPoints ().size ());
    }
    EXPECT_GT (unitReports, 0) << "the unit's own changes after the restore were not reported";
}

std::vector<uint8_t> fixtureBytes (const std::string& name)
{
    std::ifstream file (std::string (PELMORA_REALHOST_FIXTURES) + "/" + name, std::ios::binary);
    return std::vector<uint8_t> (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char> ());
}

// A state saved before the controller values were part of it (the length
// and the unit's blob, nothing after): it loads as it always did, puts the
// controllers at rest, also in an instance whose controllers were moved, and
// sounds as it did in a fresh instance.
TEST_P (Reopen, AStateSavedBeforeTheControllerValuesLoadsAndSoundsAsBefore)
{
    const std::vector<uint8_t> old = fixtureBytes ("reference-before-controller-values.state");
    ASSERT_GT (old.size (), 4u);
    ASSERT_TRUE (splitState (old).valid && splitState (old).after.empty ()) << "the fixture has the old layout";

    auto fresh = activeInstance ();
    ASSERT_EQ (restoreComponentState (*fresh->component (), old), kResultOk);
    ASSERT_EQ (restoreControllerState (*fresh->controller (), old), kResultOk);
    auto moved = activeInstance ();
    ProcessBlock block {kHostileCapacity};
    ASSERT_NO_FATAL_FAILURE (processPoints (*moved, block, {{kPanCh1, 0.0}, {kSustainCh2, 1.0}}));
    ASSERT_EQ (restoreComponentState (*moved->component (), old), kResultOk);
    ASSERT_EQ (restoreControllerState (*moved->controller (), old), kResultOk);

    // The unit's part is what it always was: the same in both instances, and
    // not a new instance's.
    const std::vector<uint8_t> resaved = savedState (*moved->component ());
    EXPECT_EQ (splitState (resaved).blob, splitState (savedState (*fresh->component ())).blob);
    EXPECT_NE (splitState (resaved).blob, splitState (savedState (*activeInstance ()->component ())).blob);
    EXPECT_EQ (splitState (resaved).after, controllerSection (restingControllerBytes ()));
    EXPECT_EQ (moved->controller ()->getParamNormalized (kPanCh1), 64 / 127.0);
    EXPECT_EQ (moved->controller ()->getParamNormalized (kSustainCh2), 0.0);

    const std::vector<float> freshSound = renderNotes (*fresh);
    const std::vector<float> movedSound = renderNotes (*moved);
    // The saved preset is a soft, wide pad: both channels sound, neither
    // far above the other.
    EXPECT_GT (channelRms (freshSound, 0), 0.002);
    EXPECT_NEAR (channelRms (freshSound, 0), channelRms (freshSound, 1), 0.25 * channelRms (freshSound, 0))
        << "not panned";
    EXPECT_TRUE (movedSound == freshSound) << "the old state sounds different";
}

INSTANTIATE_TEST_SUITE_P (Classes, Reopen, testing::ValuesIn (pluginClasses ()), [] (const auto& paramInfo) {
    return Pelmora::Test::pluginClassTestName (paramInfo.param);
});

} // namespace
} // namespace Pelmora::HostileTests
