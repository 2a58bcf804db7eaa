// Processing setup, activation and terminate as the unit's render resources
// follow them: the block size and rate of the last setup (a refused one
// included), a fresh allocation per activation, nothing for a setup the unit
// cannot be allocated for or without a unit, and a harmless terminate.

#include "support/hostedprocessor.h"

#include "platform/avaudioformat.h"

#include <gtest/gtest.h>

#include <limits>

namespace Pelmora::Test {
namespace {

using namespace Steinberg;
using Pelmora::FakeUnits::FakeUnit;

// Reads the rate from the format of the first output bus, where the tests expect the processor to
// have put the rate of the setup.
double outputSampleRate (const FakeUnit& unit)
{
    return unit.outputBusses ()->objectAtIndexedSubscript (0)->format ()->sampleRate ();
}

// Each test gets a new host, so the unit's allocation and deallocation counts start from 0.
class Activation : public ::testing::Test
{
protected:
    tresult setActive (bool state) { return host.instance.component ()->setActive (state); }

    HostedProcessor host;
};

TEST_F (Activation, SampleSizes)
{
    EXPECT_EQ (host.setup (512, 44100.0, Vst::kSample32), kResultOk);
    EXPECT_EQ (host.setup (512, 44100.0, Vst::kSample64), kResultFalse);
}

// The second setup is refused for its sample size, yet its 1024 frames and 96000 Hz replace the
// 512 and 44100 accepted before. The count of 1 shows that neither setup allocates; activation
// does.
TEST_F (Activation, ARefusedSetupStillSetsTheNextActivation)
{
    ASSERT_EQ (host.setup (512, 44100.0, Vst::kSample32), kResultOk);
    ASSERT_EQ (host.setup (1024, 96000.0, Vst::kSample64), kResultFalse);
    EXPECT_EQ (setActive (true), kResultOk);
    EXPECT_EQ (host.unit ()->allocationCount (), 1);
    EXPECT_EQ (host.unit ()->maximumFramesAtLastAllocation (), 1024u);
    EXPECT_EQ (outputSampleRate (*host.unit ()), 96000.0);
    EXPECT_EQ (setActive (false), kResultOk);
}

TEST_F (Activation, EachActivationAllocatesAfreshWithTheSetupOfThatMoment)
{
    ASSERT_EQ (host.setup (256, 44100.0), kResultOk);
    EXPECT_EQ (setActive (true), kResultOk);
    EXPECT_EQ (host.unit ()->maximumFramesAtLastAllocation (), 256u);
    EXPECT_EQ (setActive (false), kResultOk);
    // Checked before the next setup, so the release is known to come from the deactivation and not
    // from the setup or activation that follow.
    EXPECT_EQ (host.unit ()->deallocationCount (), 1);

    ASSERT_EQ (host.setup (128, 48000.0), kResultOk);
    EXPECT_EQ (setActive (true), kResultOk);
    EXPECT_EQ (host.unit ()->allocationCount (), 2);
    EXPECT_EQ (host.unit ()->maximumFramesAtLastAllocation (), 128u);
    EXPECT_EQ (outputSampleRate (*host.unit ()), 48000.0);

    // The unit's time starts again at 0 with every allocation.
    ProcessBlock block (128);
    host.process (block);
    EXPECT_EQ (host.unit ()->recording ().lastRender ().sampleTime, 0.0);
    EXPECT_EQ (setActive (false), kResultOk);
}

// One row of the table below; the text names the row when a check fails.
struct UnusableSetup
{
    const char* what;
    int32 maxSamplesPerBlock;
    double sampleRate;
};

// Each row spoils one value and leaves the other usable, so a failure points at that value. NaN
// and infinity need their own rows: NaN compares false with everything, and infinity is greater
// than 0, so a plain sign test does not catch both.
const UnusableSetup kUnusableSetups[] = {
    {"no block size", 0, 48000.0},
    {"negative block size", -64, 48000.0},
    {"no sample rate", 256, 0.0},
    {"negative sample rate", 256, -48000.0},
    {"NaN sample rate", 256, std::numeric_limits<double>::quiet_NaN ()},
    {"infinite sample rate", 256, std::numeric_limits<double>::infinity ()},
};

// Activation still answers kResultOk when it allocates nothing, so only the unit's own count shows
// the difference.
TEST_F (Activation, ASetupTheUnitCannotUseAllocatesNothing)
{
    // Before any setup, too.
    EXPECT_EQ (setActive (true), kResultOk);
    EXPECT_EQ (host.unit ()->allocationCount (), 0);
    for (const auto& c : kUnusableSetups)
    {
        // The result is left unchecked, as what matters here is the activation that follows.
        host.setup (c.maxSamplesPerBlock, c.sampleRate);
        EXPECT_EQ (setActive (true), kResultOk) << c.what;
        EXPECT_EQ (host.unit ()->allocationCount (), 0) << c.what;
        // Returns the processor to inactive, so that the next row's activation is a real change of
        // state.
        EXPECT_EQ (setActive (false), kResultOk) << c.what;
    }
}

TEST (ActivationWithoutUnit, AnswersOkAndDoesNothing)
{
    Pelmora::FakeUnits::FakeUnitConfig config;
    // Has to be set before the host is constructed from the config. Instantiation then fails, and
    // the count at the end shows that activating does not create a unit after all.
    config.instantiation = Pelmora::FakeUnits::Instantiation::Error;
    HostedProcessor host (config);
    ASSERT_EQ (host.setup (), kResultOk);
    EXPECT_EQ (host.instance.component ()->setActive (true), kResultOk);
    EXPECT_EQ (host.instance.component ()->setActive (false), kResultOk);
    EXPECT_EQ (host.registration.probe ().unitsCreated (), 0);
}

TEST_F (Activation, TerminateReleasesTheRenderResourcesWhenStillActive)
{
    host.activate ();
    // Called without setActive (false) first, so terminate itself has to release what the
    // activation allocated.
    EXPECT_EQ (host.instance.terminate (), kResultOk);
    EXPECT_EQ (host.unit ()->deallocationCount (), 1);
}

// Goes through deactivation without activation, terminate twice in a row, and then a full cycle
// after initialising again. The final count of 1 matches the single activation.
TEST_F (Activation, TerminateAfterDeactivationOrWithoutActivationDoesNoHarm)
{
    EXPECT_EQ (setActive (false), kResultOk);
    EXPECT_EQ (host.instance.terminate (), kResultOk);
    EXPECT_EQ (host.instance.terminate (), kResultOk);
    ASSERT_EQ (host.instance.initialize (), kResultOk);
    host.activate ();
    EXPECT_EQ (setActive (false), kResultOk);
    EXPECT_EQ (host.instance.terminate (), kResultOk);
    EXPECT_EQ (host.unit ()->allocationCount (), 1);
}

} // namespace
} // namespace Pelmora::Test
