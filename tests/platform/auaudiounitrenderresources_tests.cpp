// Render resources of an AUAudioUnit and the render block's refusals.
#include "recordingunit.h"

#include <gtest/gtest.h>

namespace Pelmora::platform::tests {
namespace {

// Checks when an audio unit's render and scheduling blocks work and when they refuse. The fixture
// makes a RecordingUnit with a limit of 512 frames and shares its record, where the unit notes
// render calls and events. Tests allocate the resources, render through the block and then compare
// the status, the output buffers and the record. A refused render must not reach the unit's
// internal block and must leave the buffers as they were. Blocks may be fetched before allocation
// and may outlive both the resources and the unit.
constexpr AUAudioFrameCount kMaxFrames = 512;

class RenderResources : public testing::Test
{
protected:
    // Has to come before a test allocates, because the maximum cannot be changed while resources
    // are held.
    void SetUp () override { unit->setMaximumFramesToRender (kMaxFrames); }

    StrongRef<RecordingUnit> unit {RecordingUnit::make ()};
    // Shared with the unit, so a test can still read it after dropping the unit. It must stay
    // declared after unit, since members are initialised in order and this one reads from it.
    std::shared_ptr<RenderRecord> record {unit->record};
};

TEST_F (RenderResources, RenderBeforeAllocationIsRefusedAndLeavesBuffersAlone)
{
    StereoOutput output (256);
    EXPECT_EQ (renderAt (unit->renderBlock (), 0.0, 256, output), kAudioUnitErr_Uninitialized);
    EXPECT_TRUE (output.untouched ());
    // The refusal has to happen before the unit's own render code is called.
    EXPECT_EQ (record->renderCalls, 0);
    EXPECT_FALSE (unit->renderResourcesAllocated ());
}

TEST_F (RenderResources, MoreFramesThanTheMaximumAreRefused)
{
    ASSERT_TRUE (unit->allocateRenderResourcesAndReturnError (nullptr));
    const AURenderBlock render = unit->renderBlock ();
    {
        // The buffers are large enough for all 513 frames, so the limit is the one reason left to
        // refuse.
        StereoOutput output (kMaxFrames + 1);
        const AUAudioUnitStatus status = renderAt (render, 0.0, kMaxFrames + 1, output);
        EXPECT_NE (status, noErr);
        EXPECT_EQ (status, kAudioUnitErr_TooManyFramesToProcess);
        EXPECT_TRUE (output.untouched ());
        EXPECT_EQ (record->renderCalls, 0);
    }
    // Exactly 512 frames are still allowed: the limit is inclusive.
    StereoOutput output (kMaxFrames);
    EXPECT_EQ (renderAt (render, 0.0, kMaxFrames, output), noErr);
    EXPECT_TRUE (output.rendered ());
    EXPECT_EQ (record->renderCalls, 1);
}

TEST_F (RenderResources, MaximumFramesAreFixedWhileAllocated)
{
    ASSERT_TRUE (unit->allocateRenderResourcesAndReturnError (nullptr));
    // Has no effect and reports nothing, so the next line reads the value back. A render of 1024
    // frames is then still measured against 512.
    unit->setMaximumFramesToRender (4096);
    EXPECT_EQ (unit->maximumFramesToRender (), kMaxFrames);
    StereoOutput output (1024);
    EXPECT_EQ (renderAt (unit->renderBlock (), 0.0, 1024, output), kAudioUnitErr_TooManyFramesToProcess);

    unit->deallocateRenderResources ();
    unit->setMaximumFramesToRender (4096);
    EXPECT_EQ (unit->maximumFramesToRender (), 4096u);
    // The new limit counts from this allocation on, and the same 1024 frames now fit within 4096.
    ASSERT_TRUE (unit->allocateRenderResourcesAndReturnError (nullptr));
    EXPECT_EQ (renderAt (unit->renderBlock (), 0.0, 1024, output), noErr);
}

TEST_F (RenderResources, InternalStatusIsPassedOn)
{
    ASSERT_TRUE (unit->allocateRenderResourcesAndReturnError (nullptr));
    // Set through the shared record after allocation; the unit's internal block answers with it,
    // and the render block must not replace it with a code of its own.
    record->statusToAnswer = kAudioUnitErr_NoConnection;
    StereoOutput output (64);
    EXPECT_EQ (renderAt (unit->renderBlock (), 0.0, 64, output), kAudioUnitErr_NoConnection);
}

TEST_F (RenderResources, BlockFetchedBeforeAllocationWorksOnceAllocated)
{
    // Both blocks are fetched while there are no resources. They have to look for them when
    // called, not when fetched, as hosts may keep blocks from early on.
    const AURenderBlock render = unit->renderBlock ();
    const AUScheduleParameterBlock schedule = unit->scheduleParameterBlock ();
    ASSERT_TRUE (unit->allocateRenderResourcesAndReturnError (nullptr));
    // Sample time 10 lies within the 64 frames rendered from time 0, so the event is due in that
    // one call.
    schedule (10, 0, 7, 0.5f);
    StereoOutput output (64);
    EXPECT_EQ (renderAt (render, 0.0, 64, output), noErr);
    ASSERT_EQ (record->events.size (), 1u);
    EXPECT_EQ (record->events[0].address, 7u);
}

TEST_F (RenderResources, BlocksAfterDeallocationRefuseAndDropEvents)
{
    ASSERT_TRUE (unit->allocateRenderResourcesAndReturnError (nullptr));
    const AURenderBlock render = unit->renderBlock ();
    const AUScheduleParameterBlock scheduleParameter = unit->scheduleParameterBlock ();
    const AUScheduleMIDIEventBlock scheduleMIDI = unit->scheduleMIDIEventBlock ();
    const uint8_t noteOn[] = {0x90, 60, 100};
    scheduleParameter (5, 0, 1, 1.0f); // pending when the resources go
    unit->deallocateRenderResources ();
    unit->deallocateRenderResources (); // twice is harmless

    // Times 5 and 6 lie inside the 64 frames rendered further down, so an event that survived
    // would turn up in the record.
    scheduleParameter (6, 0, 2, 1.0f);
    scheduleMIDI (6, 0, 3, noteOn);
    StereoOutput output (64);
    EXPECT_EQ (renderAt (render, 0.0, 64, output), kAudioUnitErr_Uninitialized);
    EXPECT_TRUE (output.untouched ());

    // A new allocation starts with an empty queue.
    ASSERT_TRUE (unit->allocateRenderResourcesAndReturnError (nullptr));
    EXPECT_EQ (renderAt (render, 0.0, 64, output), noErr);
    // Counts the render after the second allocation only, as the refused one never reached the
    // unit.
    EXPECT_EQ (record->renderCalls, 1);
    EXPECT_TRUE (record->events.empty ());
}

TEST_F (RenderResources, BlocksOutlivingTheUnitAreHarmless)
{
    ASSERT_TRUE (unit->allocateRenderResourcesAndReturnError (nullptr));
    const AURenderBlock render = unit->renderBlock ();
    const AUScheduleParameterBlock scheduleParameter = unit->scheduleParameterBlock ();
    const AUScheduleMIDIEventBlock scheduleMIDI = unit->scheduleMIDIEventBlock ();
    // Drops the test's reference to the unit while the resources are still allocated. The three
    // blocks kept above must cope without it and not hold on to a bare pointer.
    unit.reset ();

    const uint8_t noteOn[] = {0x90, 60, 100};
    scheduleParameter (0, 0, 1, 1.0f);
    scheduleMIDI (0, 0, 3, noteOn);
    StereoOutput output (64);
    EXPECT_EQ (renderAt (render, 0.0, 64, output), kAudioUnitErr_Uninitialized);
    EXPECT_TRUE (output.untouched ());
    // The record is readable here because the fixture holds its own share of it.
    EXPECT_EQ (record->renderCalls, 0);
}

TEST_F (RenderResources, RenderWithoutTimeStampIsRefused)
{
    ASSERT_TRUE (unit->allocateRenderResourcesAndReturnError (nullptr));
    StereoOutput output (64);
    AudioUnitRenderActionFlags flags = 0;
    // Calls the block directly, as renderAt takes a sample time and so offers no way to leave the
    // time stamp out.
    EXPECT_EQ (unit->renderBlock () (&flags, nullptr, 64, 0, output.list (), nullptr), kAudioUnitErr_InvalidParameter);
    EXPECT_TRUE (output.untouched ());
}

TEST (AUAudioUnitRenderResources, UnitWithoutInternalRenderBlockFailsToAllocate)
{
    RecordingUnit::Options options;
    // Without an internal block there is nothing to render with, so the allocation itself has to
    // fail and not the first render.
    options.withInternalRenderBlock = false;
    const auto unit = RecordingUnit::make (options);
    StrongRef<NSError> error;
    EXPECT_FALSE (unit->allocateRenderResourcesAndReturnError (&error));
    ASSERT_TRUE (error);
    EXPECT_EQ (error->code (), kAudioUnitErr_FailedInitialization);
    EXPECT_FALSE (unit->renderResourcesAllocated ());
    StereoOutput output (64);
    // A failed allocation leaves the unit as if it had never been tried, hence the same status as
    // before any allocation.
    EXPECT_EQ (renderAt (unit->renderBlock (), 0.0, 64, output), kAudioUnitErr_Uninitialized);
}

TEST (AUAudioUnitRenderResources, OnlyUnitsTakingMIDIHaveAMIDIBlock)
{
    EXPECT_TRUE (RecordingUnit::make ({kRecordingInstrument})->scheduleMIDIEventBlock ());
    // An empty block is how a unit says that it takes no MIDI, so callers must test it before
    // calling. Parameters can be scheduled for the effect too.
    EXPECT_FALSE (RecordingUnit::make ({kRecordingEffect})->scheduleMIDIEventBlock ());
    EXPECT_TRUE (RecordingUnit::make ({kRecordingEffect})->scheduleParameterBlock ());
}

TEST (AUAudioUnitRenderResources, BaseStateAndViewDefaults)
{
    const auto unit = RecordingUnit::make ();
    EXPECT_TRUE (unit->fullState ().isNull ());
    // The base class keeps no state: what is set here is dropped and the state stays null.
    unit->setFullState (PropertyList::dictionary ());
    EXPECT_TRUE (unit->fullState ().isNull ());
    int calls = 0;
    // A non-null marker that is never dereferenced. It shows that the handler really was given
    // null and that the variable was not null to begin with.
    NSViewController* given = reinterpret_cast<NSViewController*> (1);
    // The handler writes to locals by reference, and the count is checked directly afterwards, so
    // it has to run before this call returns.
    unit->requestViewControllerWithCompletionHandler ([&] (NSViewController* controller) {
        ++calls;
        given = controller;
    });
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (given, nullptr);
}

} // namespace
} // namespace Pelmora::platform::tests
