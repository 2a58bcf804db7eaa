// The parameter list taken from the unit's tree, and values into the unit:
// through the cached block at the render position, or at once.
#include "loadedunit.h"

#include <gtest/gtest.h>

#include <atomic>

namespace Pelmora::HostedUnitTests {
namespace {

using FakeUnits::FakeParameter;
using FakeUnits::FakeUnitConfig;

constexpr double kSampleRate = 48000.0;

// Missing names in the fake are expected as empty strings. The numbers are compared exactly, since
// they should be carried over without any conversion. Unit, flags and value strings are not
// covered here; CarriesUnitUnitNameFlagsAndValueStrings checks them.
void expectParameter (const HostedParameterInfo& info, const FakeParameter& expected)
{
    EXPECT_EQ (info.address, expected.address);
    EXPECT_EQ (info.identifier, expected.identifier.value_or (""));
    EXPECT_EQ (info.displayName, expected.displayName.value_or (""));
    EXPECT_EQ (info.minValue, expected.minValue);
    EXPECT_EQ (info.maxValue, expected.maxValue);
    EXPECT_EQ (info.value, expected.value);
}

TEST (HostedUnitParameterList, ListsEveryParameterInTreeOrder)
{
    FakeUnitConfig config;
    // The addresses do not ascend, so a list sorted by address would fail. The last one needs all
    // 64 bits: cut to 32 it would become 1.
    config.parameters = {
        {0x9007, "pitchBend0", "Pitch Bend Ch1", 0.f, 16384.f, 8192.f},
        {3, "attack", "Attack", 0.001f, 10.f, 0.01f},
        {3, "attack2", "Attack again", 1.f, 1.f, 5.f}, // listed as given: duplicate, empty range, out of range
        {0xFFFFFFFF00000001ull, "wide", "Wide address", -1.f, 1.f, 0.f},
    };
    LoadedUnit unit (config);
    ASSERT_TRUE (unit.load.loaded ());
    const std::vector<HostedParameterInfo> parameters = unit.hostedUnit.listParameters ();
    // Stops the test on a wrong size, because the loop below indexes both lists by the same
    // position.
    ASSERT_EQ (parameters.size (), config.parameters.size ());
    for (size_t i = 0; i < parameters.size (); ++i)
    {
        SCOPED_TRACE (i);
        expectParameter (parameters[i], config.parameters[i]);
    }
}

// The value is changed after loading, so a list cached at load time would still show the old one.
// Address 1 is the first parameter of the default fake, hence position 0.
TEST (HostedUnitParameterList, TakesTheValueOfTheMoment)
{
    LoadedUnit unit;
    unit.fake ()->parameterTree ()->parameterWithAddress (1)->setValue (0.875f);
    EXPECT_EQ (unit.hostedUnit.listParameters ().at (0).value, 0.875f);
}

TEST (HostedUnitParameterList, SkipsElementsThatAreNoParameters)
{
    FakeUnitConfig config;
    config.parameters = {{10, "a", "A"}, {11, "b", "B"}, {12, "c", "C"}};
    // Three other elements among three parameters give the six that are asserted below. That count
    // shows that the fake really put them in, so the list had something to skip.
    config.nonParameterPositions = {0, 2, 5};
    LoadedUnit unit (config);
    ASSERT_TRUE (unit.load.loaded ());
    ASSERT_EQ (unit.fake ()->parameterTree ()->allParameters ()->count (), 6u);
    const std::vector<HostedParameterInfo> parameters = unit.hostedUnit.listParameters ();
    ASSERT_EQ (parameters.size (), 3u);
    EXPECT_EQ (parameters[0].address, 10u);
    EXPECT_EQ (parameters[1].address, 11u);
    EXPECT_EQ (parameters[2].address, 12u);
}

TEST (HostedUnitParameterList, NilNamesBecomeEmptyAndUTF8BytesAreKept)
{
    FakeUnitConfig config;
    // A missing name and an empty one both come out as "", so callers cannot tell rows 22 and 24
    // apart by name. When editing the escapes, mind that a \x sequence takes in every hex digit
    // that follows: it ends here only because q is none, and a letter from a to f would be
    // swallowed.
    config.parameters = {
        {20, "noName", std::nullopt, 0.f, 1.f, 0.f},
        {21, std::nullopt, "No Identifier", 0.f, 1.f, 0.f},
        {22, std::nullopt, std::nullopt, 0.f, 1.f, 0.f},
        {23, "fr\xC3\xA9quence", "Fr\xC3\xA9quence \xE2\x99\xAA \xF0\x9F\x8E\xB9", 0.f, 1.f, 0.f},
        {24, "", "", 0.f, 1.f, 0.f},
    };
    LoadedUnit unit (config);
    const std::vector<HostedParameterInfo> parameters = unit.hostedUnit.listParameters ();
    ASSERT_EQ (parameters.size (), config.parameters.size ());
    for (size_t i = 0; i < parameters.size (); ++i)
    {
        SCOPED_TRACE (i);
        expectParameter (parameters[i], config.parameters[i]);
    }
    // 13 characters; é, ♪ and the keyboard take 2, 3 and 4 bytes.
    EXPECT_EQ (parameters[3].displayName.size (), 19u);
}

TEST (HostedUnitParameterList, CarriesUnitUnitNameFlagsAndValueStrings)
{
    FakeUnitConfig config;
    // Row 30 has a unit name and no value strings, row 31 the reverse, and row 32 leaves all of
    // these to the defaults, which the checks expect to be the generic unit and no strings.
    config.parameters = {
        {30, "cutoff", "Cutoff", 20.f, 20000.f, 440.f, platform::kAudioUnitParameterUnit_Hertz, "Hz"},
        {31,
         "mode",
         "Mode",
         0.f,
         2.f,
         1.f,
         platform::kAudioUnitParameterUnit_Indexed,
         std::nullopt,
         {"Soft", "", "H\xC3\xA4rt"}},
        {32, "plain", "Plain", 0.f, 1.f, 0.f},
    };
    LoadedUnit unit (config);
    const std::vector<HostedParameterInfo> parameters = unit.hostedUnit.listParameters ();
    ASSERT_EQ (parameters.size (), 3u);
    EXPECT_EQ (parameters[0].unit, uint32_t (platform::kAudioUnitParameterUnit_Hertz));
    EXPECT_EQ (parameters[0].unitName, "Hz");
    EXPECT_EQ (parameters[0].flags,
               platform::kAudioUnitParameterFlag_IsReadable | platform::kAudioUnitParameterFlag_IsWritable);
    EXPECT_TRUE (parameters[0].valueStrings.empty ());
    EXPECT_EQ (parameters[1].unit, uint32_t (platform::kAudioUnitParameterUnit_Indexed));
    EXPECT_EQ (parameters[1].unitName, "");
    // The empty string in the middle must stay. The strings belong to the values 0 to 2 by
    // position, so dropping it would move the last one from 2 to 1.
    EXPECT_EQ (parameters[1].valueStrings, (std::vector<std::string> {"Soft", "", "H\xC3\xA4rt"}));
    EXPECT_EQ (parameters[2].unit, uint32_t (platform::kAudioUnitParameterUnit_Generic));
    EXPECT_TRUE (parameters[2].valueStrings.empty ());
}

// Both ways of having no tree: a unit that loaded without one, and no unit at all. Neither is an
// error for the caller, just an empty list.
TEST (HostedUnitParameterList, EmptyWithoutTreeOrUnit)
{
    FakeUnitConfig config;
    config.hasTree = false;
    LoadedUnit withoutTree (config);
    ASSERT_TRUE (withoutTree.load.loaded ());
    EXPECT_TRUE (withoutTree.hostedUnit.listParameters ().empty ());
    HostedUnit neverLoaded;
    EXPECT_TRUE (neverLoaded.listParameters ().empty ());
}

// --- scheduling ------------------------------------------------------------

bool renderFrames (HostedUnit& hostedUnit, int32_t frames)
{
    // The audio is discarded; callers want the render itself, which moves the position on by
    // frames and hands queued events to the unit. frames must not be negative, as the cast would
    // turn it into a huge size.
    std::vector<float> left (static_cast<size_t> (frames));
    std::vector<float> right (static_cast<size_t> (frames));
    float* outputs[] = {left.data (), right.data ()};
    return hostedUnit.render (nullptr, 0, outputs, 2, frames);
}

TEST (HostedUnitScheduleParameter, ScheduledAtRenderPositionPlusOffsetWithoutRamp)
{
    LoadedUnit unit;
    ASSERT_TRUE (unit.hostedUnit.allocateRenderResources (4096, 2, 2, kSampleRate));
    // Moves the render position away from 0. At position 0 an offset and an absolute sample time
    // would be the same number, and a missing addition would go unnoticed.
    ASSERT_TRUE (renderFrames (unit.hostedUnit, 4096));
    ASSERT_EQ (unit.hostedUnit.renderSampleTime (), 4096.0);
    EXPECT_EQ (unit.hostedUnit.scheduleParameter (2, 17, 777.f), ScheduleStatus::queued);
    // No address check on this path: the unit gets what it is given.
    EXPECT_EQ (unit.hostedUnit.scheduleParameter (999, 40, 0.5f), ScheduleStatus::queued);
    // The block's lane schedules the same way.
    const ParameterLane lane = unit.hostedUnit.parameterLane ();
    // A lane converts to true only while values can be scheduled through it, so this has to be
    // checked before it is used.
    ASSERT_TRUE (lane);
    // 4095 is the last frame of a 4096-frame block: 4096 + 4095 = 8191, just before the next block
    // starts at 8192.
    EXPECT_EQ (lane.scheduleParameter (3, 4095, 0.25f), ScheduleStatus::queued);
    ASSERT_TRUE (renderFrames (unit.hostedUnit, 4096));

    // Read only after the second render, since queued events reach the unit with the next render
    // and not when they are scheduled.
    const FakeUnits::RenderRecording& recording = unit.fake ()->recording ();
    ASSERT_EQ (recording.eventCount (), 3u);
    const FakeUnits::RecordedEvent& scheduled = recording.event (0);
    EXPECT_EQ (scheduled.type, platform::AURenderEventParameter);
    // Position 4096 after the first render plus offset 17; likewise 4096 + 40 = 4136 for the
    // second event.
    EXPECT_EQ (scheduled.sampleTime, 4113);
    EXPECT_EQ (scheduled.rampDuration, 0u);
    EXPECT_EQ (scheduled.address, 2u);
    EXPECT_EQ (scheduled.value, 777.f);
    EXPECT_EQ (recording.event (1).address, 999u);
    EXPECT_EQ (recording.event (1).sampleTime, 4136);
    EXPECT_EQ (recording.event (2).address, 3u);
    EXPECT_EQ (recording.event (2).sampleTime, 8191);
    EXPECT_EQ (recording.event (2).rampDuration, 0u);
    EXPECT_EQ (recording.event (2).value, 0.25f);
    // The next block's lane starts where that render ended.
    EXPECT_EQ (unit.hostedUnit.parameterLane ().blockStart, 8192);
}

TEST (HostedUnitScheduleParameter, WithoutRenderResourcesTheValueIsSetAtOnceAndNotEchoed)
{
    LoadedUnit unit;
    std::atomic<int> echoes {0};
    unit.hostedUnit.setParameterListener ([&] (uint64_t, float) { ++echoes; });
    // Another observer of the tree still hears the change: the originator
    // only silences the HostedUnit's own.
    std::atomic<int> othersHeard {0};
    // Holds the tree for the rest of the test, since the extra observer is added to it and removed
    // from it again.
    platform::StrongRef<platform::AUParameterTree> tree = unit.fake ()->parameterTree ();
    auto token =
        tree->tokenByAddingParameterObserver ([&] (platform::AUParameterAddress address, platform::AUValue value) {
            // Counts only the exact change made below, so no other report can make up for a
            // missing one.
            if (address == 2 && value == 1234.f)
                ++othersHeard;
        });

    // The offset of 300 has no effect on this path: with no render to place it in, the value is
    // set before the call returns, and the status says applied instead of queued.
    EXPECT_EQ (unit.hostedUnit.scheduleParameter (2, 300, 1234.f), ScheduleStatus::applied);
    EXPECT_EQ (tree->parameterWithAddress (2)->value (), 1234.f);
    // Checked without waiting, so the tree has to have called its observers by the time
    // scheduleParameter returns.
    EXPECT_EQ (othersHeard, 1);
    EXPECT_EQ (echoes, 0);
    // The observer refers to a local counter that is destroyed before the unit, so it must not
    // stay registered.
    tree->removeParameterObserver (token);

    // A change the unit makes itself does reach the listener.
    unit.fake ()->reportFromOwnThread (2, 50.f);
    // Gives the zero above its meaning: the listener was installed and working all along, and only
    // the HostedUnit's own change was kept from it.
    EXPECT_EQ (echoes, 1);
}

TEST (HostedUnitScheduleParameter, AfterDeallocationTheImmediatePathReturns)
{
    LoadedUnit unit;
    ASSERT_TRUE (unit.hostedUnit.allocateRenderResources (512, 2, 2, kSampleRate));
    // Shows that a lane was available first, so that its absence after deallocation is due to the
    // deallocation.
    EXPECT_TRUE (unit.hostedUnit.parameterLane ());
    unit.hostedUnit.deallocateRenderResources ();
    // No lane without render resources: values go through scheduleParameter.
    EXPECT_FALSE (unit.hostedUnit.parameterLane ());
    EXPECT_FALSE (HostedUnit ().parameterLane ());
    // The status reveals the path taken: queued would mean that the value went to a render that no
    // longer comes.
    EXPECT_EQ (unit.hostedUnit.scheduleParameter (1, 0, 0.125f), ScheduleStatus::applied);
    EXPECT_EQ (unit.fake ()->parameterTree ()->parameterWithAddress (1)->value (), 0.125f);
}

TEST (HostedUnitScheduleParameter, UnknownAddressOrNoTreeChangesNothing)
{
    LoadedUnit unit;
    // The whole list is compared before and after, so a value that landed in some other parameter
    // would be noticed too.
    const std::vector<HostedParameterInfo> before = unit.hostedUnit.listParameters ();
    // Without render resources the address is looked up in the tree, so an unknown one is dropped.
    // With them, the same kind of address is queued unchecked, as 999 is in the scheduling test
    // above.
    EXPECT_EQ (unit.hostedUnit.scheduleParameter (4242, 0, 0.9f), ScheduleStatus::dropped);
    const std::vector<HostedParameterInfo> after = unit.hostedUnit.listParameters ();
    ASSERT_EQ (after.size (), before.size ());
    for (size_t i = 0; i < after.size (); ++i)
        EXPECT_EQ (after[i].value, before[i].value);

    FakeUnitConfig config;
    config.hasTree = false;
    LoadedUnit withoutTree (config);
    EXPECT_EQ (withoutTree.hostedUnit.scheduleParameter (1, 0, 0.9f), ScheduleStatus::dropped);
    HostedUnit neverLoaded;
    EXPECT_EQ (neverLoaded.scheduleParameter (1, 0, 0.9f), ScheduleStatus::dropped);
}

// The unit's queue holds a fixed number of events per render: the first
// event past it is answered queueFull and never reaches the unit, for
// parameter values and MIDI alike, and the next render takes new ones.
TEST (HostedUnitScheduleParameter, AFullQueueSaysSo)
{
    LoadedUnit unit;
    ASSERT_TRUE (unit.hostedUnit.allocateRenderResources (512, 2, 2, kSampleRate));
    // Counts accepted events only: the call that ends the loop by being refused is not included.
    // The modulo keeps the offsets within 0 to 511, inside the block, and the bound of 100000 ends
    // the loop if the queue never fills.
    int queued = 0;
    while (queued < 100000 && unit.hostedUnit.scheduleParameter (1, queued % 512, 0.5f) == ScheduleStatus::queued)
        ++queued;
    ASSERT_GT (queued, 0);
    ASSERT_LT (queued, 100000) << "the queue never filled";
    // Nothing has been rendered in between, so the queue is still full, whether it is reached
    // directly, through a lane or with MIDI.
    EXPECT_EQ (unit.hostedUnit.scheduleParameter (1, 0, 0.5f), ScheduleStatus::queueFull);
    EXPECT_EQ (unit.hostedUnit.parameterLane ().scheduleParameter (1, 0, 0.5f), ScheduleStatus::queueFull);
    // Note on, channel 1, key 60, velocity 100: a complete three-byte message, so a full queue is
    // the only reason to refuse it.
    const uint8_t noteOn[] = {0x90, 60, 100};
    EXPECT_EQ (unit.hostedUnit.scheduleMIDI (noteOn, 3, 0), ScheduleStatus::queueFull);

    ASSERT_TRUE (renderFrames (unit.hostedUnit, 512));
    // Equal to the accepted count, so none of the refused events, neither the one that ended the
    // loop nor the three after it, slipped through, and no accepted one was lost.
    EXPECT_EQ (unit.fake ()->recording ().eventCount (), size_t (queued));
    EXPECT_EQ (unit.hostedUnit.scheduleMIDI (noteOn, 3, 0), ScheduleStatus::queued);
}

} // namespace
} // namespace Pelmora::HostedUnitTests
