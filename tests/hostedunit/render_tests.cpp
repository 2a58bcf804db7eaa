// Render resources, the render call into the caller's buffers, the time
// line, pulled input and MIDI.
#include "loadedunit.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace Pelmora::HostedUnitTests {
namespace {

using FakeUnits::FakeUnitConfig;
using FakeUnits::PullBuffer;
using FakeUnits::PullBufferShape;

// The usual maximum given to allocateRenderResources. Blocks rendered under it must not be longer,
// or the unit refuses them; the test of that refusal allocates for 64 frames instead.
constexpr int32_t kMaxFrames = 512;
constexpr double kSampleRate = 48000.0;
// Differs from 0, so a channel that was left alone can be told from one that was silenced.
constexpr float kUntouched = 9.f;

// Caller-side channel buffers, pre-filled with kUntouched.
class Channels
{
public:
    // The samples are laid out in full before the pointers are taken. A channel must not be
    // resized afterwards: its pointer would go on naming the old storage.
    Channels (int32_t count, int32_t frames, float fill = kUntouched)
    : storage (size_t (count), std::vector<float> (size_t (frames), fill))
    {
        for (auto& channel : storage)
            pointers.push_back (channel.data ());
    }
    float** data () { return pointers.data (); }
    int32_t count () const { return int32_t (pointers.size ()); }
    std::vector<float>& operator[] (size_t i) { return storage[i]; }
    // Compares exactly, which suits constants written as they are but not values with rounding in
    // them. A channel of zero frames counts as equal to anything.
    bool allEqual (size_t channel, float value) const
    {
        for (float sample : storage[channel])
            if (sample != value)
                return false;
        return true;
    }

private:
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
};

// Renders into two throwaway channels, for tests that look at the answer, the sample time or the
// recording. The buffers are gone on return, so a test that compares samples or buffer pointers
// must keep its own Channels.
bool renderBlock (HostedUnit& hostedUnit, int32_t frames, float** inputs = nullptr, int32_t inputCount = 0)
{
    Channels outputs (2, frames);
    return hostedUnit.render (inputs, inputCount, outputs.data (), outputs.count (), frames);
}

TEST (HostedUnitRender, BeforeAllocationRendersNothingAndTouchesNothing)
{
    LoadedUnit unit;
    Channels outputs (2, 64);
    EXPECT_FALSE (unit.hostedUnit.render (nullptr, 0, outputs.data (), 2, 64));
    EXPECT_TRUE (outputs.allEqual (0, kUntouched));
    EXPECT_TRUE (outputs.allEqual (1, kUntouched));
    EXPECT_EQ (unit.hostedUnit.renderSampleTime (), 0.0);
    // No valid flag may be set in the time stamp yet: it is allocation that starts the time line.
    EXPECT_EQ (unit.record ().renderTimeStamp.mFlags, 0u);
    EXPECT_EQ (unit.fake ()->recording ().renderCount (), 0u);
}

TEST (HostedUnitRender, WithoutUnitNothingAllocatesOrRenders)
{
    // Nothing is loaded here, unlike in the other tests, which go through LoadedUnit. Each call
    // must answer by itself that there is no unit to reach.
    HostedUnit hostedUnit;
    EXPECT_FALSE (hostedUnit.allocateRenderResources (kMaxFrames, 2, 2, kSampleRate));
    Channels outputs (2, 64);
    EXPECT_FALSE (hostedUnit.render (nullptr, 0, outputs.data (), 2, 64));
    EXPECT_TRUE (outputs.allEqual (0, kUntouched));
    // Called twice with neither a unit nor resources: both calls must do nothing and return.
    hostedUnit.deallocateRenderResources ();
    hostedUnit.deallocateRenderResources ();
    const uint8_t noteOn[] = {0x90, 60, 100};
    EXPECT_EQ (hostedUnit.scheduleMIDI (noteOn, 3, 0), ScheduleStatus::dropped);
    EXPECT_EQ (hostedUnit.scheduleParameter (1, 0, 0.5f), ScheduleStatus::dropped);
}

TEST (HostedUnitRender, AllocationSetsFormatsMaximumFramesAndCachesBlocks)
{
    FakeUnitConfig config;
    config.inputBusCount = 1;
    LoadedUnit unit (config);
    // One input channel against two output channels, so the counts would show up below if they
    // were swapped between the busses.
    ASSERT_TRUE (unit.hostedUnit.allocateRenderResources (kMaxFrames, 1, 2, kSampleRate));
    FakeUnits::FakeUnit& fake = *unit.fake ();
    EXPECT_EQ (fake.allocationCount (), 1);
    EXPECT_EQ (fake.maximumFramesAtLastAllocation (), platform::AUAudioFrameCount (kMaxFrames));
    auto input = fake.inputBusses ()->objectAtIndexedSubscript (0)->format ();
    auto output = fake.outputBusses ()->objectAtIndexedSubscript (0)->format ();
    EXPECT_EQ (input->sampleRate (), kSampleRate);
    EXPECT_EQ (input->channelCount (), 1u);
    EXPECT_TRUE (input->isStandard ());
    EXPECT_EQ (output->sampleRate (), kSampleRate);
    EXPECT_EQ (output->channelCount (), 2u);
    EXPECT_TRUE (output->isStandard ());
    EXPECT_TRUE (bool (unit.record ().renderBlock));
    EXPECT_TRUE (bool (unit.record ().scheduleParameterBlock));
    EXPECT_TRUE (bool (unit.record ().scheduleMIDIEventBlock));
}

TEST (HostedUnitRender, NoInputChannelsLeavesTheInputBusAlone)
{
    FakeUnitConfig config;
    config.inputBusCount = 1;
    LoadedUnit unit (config);
    // Kept from before the allocation: if a format were set on the input bus, the comparison at
    // the end would no longer hold.
    auto before = unit.fake ()->inputBusses ()->objectAtIndexedSubscript (0)->format ();
    ASSERT_TRUE (unit.hostedUnit.allocateRenderResources (kMaxFrames, 0, 2, kSampleRate));
    EXPECT_EQ (unit.fake ()->inputBusses ()->objectAtIndexedSubscript (0)->format (), before);
}

TEST (HostedUnitRender, UnitWithoutInputBusGetsNoInputFormat)
{
    LoadedUnit unit; // an instrument: no input bus
    ASSERT_EQ (unit.fake ()->inputBusses ()->count (), 0u);
    // Two input channels are asked for although there is no bus to carry them. That must not fail
    // the allocation, and the output bus must still get its format.
    EXPECT_TRUE (unit.hostedUnit.allocateRenderResources (kMaxFrames, 2, 2, kSampleRate));
    EXPECT_EQ (unit.fake ()->outputBusses ()->objectAtIndexedSubscript (0)->format ()->sampleRate (), kSampleRate);
}

TEST (HostedUnitRender, RefusedAllocationCachesNothing)
{
    FakeUnitConfig config;
    config.failAllocation = true;
    LoadedUnit unit (config);
    EXPECT_FALSE (unit.hostedUnit.allocateRenderResources (kMaxFrames, 2, 2, kSampleRate));
    // With allocation refused, all three blocks stay empty. A render then ends before it reaches
    // the unit and the sample time stays at 0, unlike a render that the unit itself fails, which
    // does move the time.
    EXPECT_FALSE (bool (unit.record ().renderBlock));
    EXPECT_FALSE (bool (unit.record ().scheduleParameterBlock));
    EXPECT_FALSE (bool (unit.record ().scheduleMIDIEventBlock));
    EXPECT_FALSE (renderBlock (unit.hostedUnit, 64));
    EXPECT_EQ (unit.hostedUnit.renderSampleTime (), 0.0);
}

// Follows the time line through two allocations: 0, 512 and 768 after blocks of 512 and 256
// frames, 768 kept through deallocation and a render without resources, then 0 again once
// resources are allocated anew.
TEST (HostedUnitRender, SampleTimeCountsFromZeroPerAllocation)
{
    LoadedUnit unit;
    ASSERT_TRUE (unit.hostedUnit.allocateRenderResources (kMaxFrames, 2, 2, kSampleRate));
    EXPECT_EQ (unit.hostedUnit.renderSampleTime (), 0.0);
    EXPECT_TRUE (renderBlock (unit.hostedUnit, 512));
    EXPECT_EQ (unit.hostedUnit.renderSampleTime (), 512.0);
    EXPECT_TRUE (renderBlock (unit.hostedUnit, 256));
    EXPECT_EQ (unit.hostedUnit.renderSampleTime (), 768.0);

    unit.hostedUnit.deallocateRenderResources ();
    EXPECT_FALSE (bool (unit.record ().renderBlock));
    EXPECT_EQ (unit.hostedUnit.renderSampleTime (), 768.0); // deallocation leaves it
    EXPECT_FALSE (renderBlock (unit.hostedUnit, 64));
    EXPECT_EQ (unit.hostedUnit.renderSampleTime (), 768.0);

    ASSERT_TRUE (unit.hostedUnit.allocateRenderResources (kMaxFrames, 2, 2, kSampleRate));
    EXPECT_EQ (unit.hostedUnit.renderSampleTime (), 0.0);
    EXPECT_TRUE (renderBlock (unit.hostedUnit, 128));

    const FakeUnits::RenderRecording& recording = unit.fake ()->recording ();
    // Three renders, not four: the call made between the two allocations never reached the unit.
    ASSERT_EQ (recording.renderCount (), 3u);
    // A block is stamped with the time at its start, before its own frames are added. The second
    // block therefore begins at 512 although the time reads 768 after it, and the third begins at
    // 0 because of the new allocation.
    const double expectedStarts[] = {0.0, 512.0, 0.0};
    const platform::AUAudioFrameCount expectedFrames[] = {512, 256, 128};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (recording.render (i).sampleTime, expectedStarts[i]) << i;
        EXPECT_EQ (recording.render (i).frameCount, expectedFrames[i]) << i;
        // Sample time is the one field marked valid; the unit must not be told that host time or
        // other fields can be used.
        EXPECT_EQ (recording.render (i).timeStampFlags, platform::kAudioTimeStampSampleTimeValid) << i;
        EXPECT_EQ (recording.render (i).actionFlags, 0u) << i;
        EXPECT_EQ (recording.render (i).outputBusNumber, 0) << i;
    }
}

TEST (HostedUnitRender, UnitRendersStraightIntoTheCallersBuffers)
{
    LoadedUnit unit;
    ASSERT_TRUE (unit.hostedUnit.allocateRenderResources (kMaxFrames, 2, 2, kSampleRate));
    Channels outputs (2, 100);
    EXPECT_TRUE (unit.hostedUnit.render (nullptr, 0, outputs.data (), 2, 100));
    const FakeUnits::RecordedRender& call = unit.fake ()->recording ().lastRender ();
    ASSERT_EQ (call.bufferCount, 2u);
    for (size_t channel = 0; channel < 2; ++channel)
    {
        // The same addresses, not just the same samples: the unit writes into the caller's memory
        // with no copy in between.
        EXPECT_EQ (call.bufferData[channel], outputs.data ()[channel]);
        // 100 frames of four-byte floats make 400 bytes. Each buffer carries one channel, so the
        // channels are not interleaved.
        EXPECT_EQ (call.bufferByteSize[channel], 400u);
        EXPECT_EQ (call.bufferChannels[channel], 1u);
        // The fake's level grows with the channel, once for the first and twice for the second, so
        // swapped channels would be noticed.
        EXPECT_TRUE (outputs.allEqual (channel, unit.registration.config ().outputLevel * float (channel + 1)));
    }
}

TEST (HostedUnitRender, ChannelsBeyondTheListAreSilenced)
{
    LoadedUnit unit;
    ASSERT_TRUE (unit.hostedUnit.allocateRenderResources (kMaxFrames, 2, 2, kSampleRate));
    // Two channels more than the buffer list can hold. The list stops at kMaxRenderChannels, and
    // the caller's last two must turn from kUntouched to 0 instead of keeping whatever they held.
    const int32_t channels = HostedUnit::kMaxRenderChannels + 2;
    Channels outputs (channels, 32);
    unit.hostedUnit.render (nullptr, 0, outputs.data (), channels, 32);
    EXPECT_EQ (unit.fake ()->recording ().lastRender ().bufferCount, uint32_t (HostedUnit::kMaxRenderChannels));
    EXPECT_TRUE (outputs.allEqual (HostedUnit::kMaxRenderChannels, 0.f));
    EXPECT_TRUE (outputs.allEqual (HostedUnit::kMaxRenderChannels + 1, 0.f));
}

// The unit is reached and answers with an error, so render returns false, yet the time moves by
// the block's 200 frames each time, to 200 and then 400. A failed block leaves no gap in the time
// line for those that follow.
TEST (HostedUnitRender, FailingRenderStillAdvancesTime)
{
    FakeUnitConfig config;
    config.renderStatus = platform::kAudioUnitErr_NoConnection;
    LoadedUnit unit (config);
    ASSERT_TRUE (unit.hostedUnit.allocateRenderResources (kMaxFrames, 2, 2, kSampleRate));
    EXPECT_FALSE (renderBlock (unit.hostedUnit, 200));
    EXPECT_EQ (unit.hostedUnit.renderSampleTime (), 200.0);
    EXPECT_FALSE (renderBlock (unit.hostedUnit, 200));
    EXPECT_EQ (unit.hostedUnit.renderSampleTime (), 400.0);
}

TEST (HostedUnitRender, RefusedFrameCountStillAdvancesTime)
{
    // More frames than the maximum: the unit refuses, as real units do.
    LoadedUnit unit;
    ASSERT_TRUE (unit.hostedUnit.allocateRenderResources (64, 2, 2, kSampleRate));
    EXPECT_FALSE (renderBlock (unit.hostedUnit, 128));
    // The time moves by the 128 frames that were asked for, not by the maximum of 64.
    EXPECT_EQ (unit.hostedUnit.renderSampleTime (), 128.0);
}

TEST (HostedUnitRender, DeallocationTwiceOrBeforeAllocationIsHarmless)
{
    LoadedUnit unit;
    unit.hostedUnit.deallocateRenderResources ();
    unit.hostedUnit.deallocateRenderResources ();
    // Deallocating first must leave the unit fit for a normal allocation and render.
    ASSERT_TRUE (unit.hostedUnit.allocateRenderResources (kMaxFrames, 2, 2, kSampleRate));
    EXPECT_TRUE (renderBlock (unit.hostedUnit, 64));
    unit.hostedUnit.deallocateRenderResources ();
    unit.hostedUnit.deallocateRenderResources ();
    EXPECT_FALSE (renderBlock (unit.hostedUnit, 64));
}

// --- pulled input ---------------------------------------------------------

constexpr int32_t kPullFrames = 64;
// Not 0, so the first sample of the first channel can be told from a buffer filled with zeros.
constexpr float kInputBase = 1.f;

// One row: what the caller passes as input, what buffers the unit offers when it pulls, and how
// far each must be filled. copiedThenZeroed needs an entry for each pulled buffer that has
// storage, as the test indexes it without a check; the entry of a buffer without storage is not
// read.
struct PullCase
{
    const char* name;
    int32_t inputChannels; // -1: inputs null
    std::vector<PullBuffer> pulled;
    // Per pulled buffer: frames expected to be copies, then frames of zeros;
    // the rest of the storage keeps the sentinel.
    std::vector<std::pair<int32_t, int32_t>> copiedThenZeroed;
};

class HostedUnitPullInput : public testing::TestWithParam<PullCase>
{
};

// Fills the input with a ramp, renders one block during which the unit pulls, then walks the whole
// storage of each pulled buffer. Copies come first, then zeros, then the sentinel, so a write past
// a buffer's stated size is caught as well as a missing one.
TEST_P (HostedUnitPullInput, FillsEachBufferOnlyAsFarAsItIsLong)
{
    const PullCase& c = GetParam ();
    FakeUnitConfig config;
    config.pullBuffers = c.pulled;
    LoadedUnit unit (config);
    ASSERT_TRUE (unit.hostedUnit.allocateRenderResources (kMaxFrames, 2, 2, kSampleRate));

    // Clamped because -1 converted to size_t would ask for a huge vector.
    Channels inputs (std::max (c.inputChannels, 0), kPullFrames);
    // Each sample tells where it came from: channel 1, frame 5 holds 1 + 1000 + 5 = 1006. With 64
    // frames no two channels share a value, and floats hold these whole numbers exactly.
    for (int32_t channel = 0; channel < inputs.count (); ++channel)
        for (int32_t frame = 0; frame < kPullFrames; ++frame)
            inputs[size_t (channel)][size_t (frame)] = kInputBase + float (channel * 1000 + frame);
    // Null inputs and an empty channel list are different calls, so -1 and 0 have rows of their
    // own; both pass a count of 0.
    float** inputPointers = c.inputChannels < 0 ? nullptr : inputs.data ();
    EXPECT_TRUE (renderBlock (unit.hostedUnit, kPullFrames, inputPointers, std::max (c.inputChannels, 0)));

    const FakeUnits::RecordedRender& call = unit.fake ()->recording ().lastRender ();
    EXPECT_TRUE (call.pulledInput);
    EXPECT_EQ (call.pullStatus, 0);
    for (size_t buffer = 0; buffer < c.pulled.size (); ++buffer)
    {
        const std::vector<float>& storage = unit.fake ()->pullStorage (buffer);
        if (c.pulled[buffer].shape == PullBufferShape::NullData)
        {
            // The fake has no storage for this buffer. What matters is that the render above still
            // succeeded and that the other buffer is checked as usual.
            EXPECT_TRUE (storage.empty ());
            continue;
        }
        // For the ten-frame buffer, {10, 0} puts copies in frames 0 to 9 and expects the sentinel
        // from frame 10 on; {0, 10} expects zeros there instead.
        const auto [copied, zeroed] = c.copiedThenZeroed[buffer];
        for (int32_t frame = 0; frame < int32_t (storage.size ()); ++frame)
        {
            float expected = FakeUnits::FakeUnit::kPullSentinel;
            if (frame < copied)
                expected = kInputBase + float (int32_t (buffer) * 1000 + frame);
            else if (frame < copied + zeroed)
                expected = 0.f;
            ASSERT_EQ (storage[size_t (frame)], expected) << c.name << ": buffer " << buffer << " frame " << frame;
        }
    }
}

const PullBuffer kFull {PullBufferShape::Full};
const PullBuffer kNoStorage {PullBufferShape::NullData};
// 40 bytes, fewer than the 64 frames of the block need.
const PullBuffer kTenFrames {PullBufferShape::Short, 10 * sizeof (float)};
// 19 bytes, which is not a whole number of samples.
const PullBuffer kOddBytes {PullBufferShape::Short, 4 * sizeof (float) + 3};

// The rows' own names contain spaces and commas, which GoogleTest does not allow in test names, so
// tests are named by index. The readable name appears in the failure message instead.
INSTANTIATE_TEST_SUITE_P (
    Shapes, HostedUnitPullInput,
    testing::Values (
        PullCase {"null inputs are zeros", -1, {kFull, kFull}, {{0, kPullFrames}, {0, kPullFrames}}},
        PullCase {"no channels are zeros", 0, {kFull, kFull}, {{0, kPullFrames}, {0, kPullFrames}}},
        PullCase {"one channel, two buffers", 1, {kFull, kFull}, {{kPullFrames, 0}, {0, kPullFrames}}},
        PullCase {"two channels copied", 2, {kFull, kFull}, {{kPullFrames, 0}, {kPullFrames, 0}}},
        PullCase {"short buffer filled as far as it is long", 2, {kTenFrames, kFull}, {{10, 0}, {kPullFrames, 0}}},
        PullCase {"short buffer zeroed as far as it is long", 0, {kTenFrames, kFull}, {{0, 10}, {0, kPullFrames}}},
        PullCase {"buffer without storage is skipped", 2, {kNoStorage, kFull}, {{0, 0}, {kPullFrames, 0}}}),
    [] (const testing::TestParamInfo<PullCase>& paramInfo) { return "case" + std::to_string (paramInfo.index); });

// The caller's channels hold the block's frames only: what a unit pulls
// beyond them is zeros, never read past the caller's buffers.
TEST (HostedUnitPullInput, FramesPulledBeyondTheBlockAreZeros)
{
    // The unit renders 64 frames but pulls 96.
    constexpr int32_t kExtraFrames = 32;
    FakeUnitConfig config;
    config.pullBuffers = {kFull, kFull};
    config.pullExtraFrames = kExtraFrames;
    LoadedUnit unit (config);
    ASSERT_TRUE (unit.hostedUnit.allocateRenderResources (kMaxFrames, 2, 2, kSampleRate));
    // Even with the extra frames the pull stays within the allocated maximum of 512.
    ASSERT_GE (kMaxFrames, kPullFrames + kExtraFrames);
    Channels inputs (2, kPullFrames, kInputBase);
    EXPECT_TRUE (renderBlock (unit.hostedUnit, kPullFrames, inputs.data (), 2));
    for (size_t buffer = 0; buffer < 2; ++buffer)
    {
        const std::vector<float>& storage = unit.fake ()->pullStorage (buffer);
        // One sample more than is pulled must exist, so that index 96 can be checked for the
        // sentinel: zeroing must stop where the pull ends.
        ASSERT_GE (storage.size (), size_t (kPullFrames + kExtraFrames + 1));
        for (int32_t frame = 0; frame < kPullFrames + kExtraFrames + 1; ++frame)
        {
            const float expected = frame < kPullFrames                  ? kInputBase
                                   : frame < kPullFrames + kExtraFrames ? 0.f
                                                                        : FakeUnits::FakeUnit::kPullSentinel;
            ASSERT_EQ (storage[size_t (frame)], expected) << "buffer " << buffer << " frame " << frame;
        }
    }
}

TEST (HostedUnitPullInput, RaggedByteSizeWritesOnlyItsBytes)
{
    FakeUnitConfig config;
    config.pullBuffers = {kOddBytes};
    LoadedUnit unit (config);
    ASSERT_TRUE (unit.hostedUnit.allocateRenderResources (kMaxFrames, 2, 2, kSampleRate));
    Channels inputs (1, kPullFrames, 0.f); // zero bytes stand out against the sentinel
    EXPECT_TRUE (renderBlock (unit.hostedUnit, kPullFrames, inputs.data (), 1));
    // Looked at as bytes because the buffer ends inside a sample; comparing floats could not tell
    // which bytes of the fifth one were written.
    const auto* bytes = reinterpret_cast<const uint8_t*> (unit.fake ()->pullStorage (0).data ());
    const float sentinel = FakeUnits::FakeUnit::kPullSentinel;
    const auto* sentinelBytes = reinterpret_cast<const uint8_t*> (&sentinel);
    // 19 bytes: four whole samples and three bytes of the fifth.
    for (size_t i = 0; i < 24; ++i)
        EXPECT_EQ (bytes[i], i < 19 ? 0 : sentinelBytes[i % 4]) << "byte " << i;
    // The loop covered bytes 0 to 23, samples 0 to 5; this is the first sample after them.
    EXPECT_EQ (unit.fake ()->pullStorage (0)[6], sentinel);
}

// --- MIDI -------------------------------------------------------------------

// The first block starts at sample time 0: an event's time is its offset,
// a negative offset counting as 0.
TEST (HostedUnitMIDI, EventTimeIsTheBlockStartPlusTheOffset)
{
    LoadedUnit unit;
    ASSERT_TRUE (unit.hostedUnit.allocateRenderResources (kMaxFrames, 2, 2, kSampleRate));
    // The note is the key by which an event is found again, so it must differ from case to case.
    struct TimeCase
    {
        int32_t time;
        platform::AUEventSampleTime expected;
        uint8_t note;
    };
    // All offsets lie within the 128 frames rendered below, so every event falls due in that one
    // block.
    const TimeCase cases[] = {{32, 32, 60}, {0, 0, 61}, {63, 63, 62}, {100, 100, 63}, {-5, 0, 64}};
    for (const TimeCase& c : cases)
    {
        const uint8_t noteOn[] = {0x90, c.note, 100};
        EXPECT_EQ (unit.hostedUnit.scheduleMIDI (noteOn, 3, c.time), ScheduleStatus::queued);
    }
    EXPECT_TRUE (renderBlock (unit.hostedUnit, 128));
    const FakeUnits::RenderRecording& recording = unit.fake ()->recording ();
    ASSERT_EQ (recording.eventCount (), std::size (cases));
    for (const TimeCase& c : cases)
    {
        bool found = false;
        // Searched by note, not by position: the event with offset -5 is scheduled last but falls
        // at time 0, so the order of arrival is not relied on.
        for (size_t i = 0; i < recording.keptEvents (); ++i)
        {
            const FakeUnits::RecordedEvent& event = recording.event (i);
            if (event.bytes[1] != c.note)
                continue;
            found = true;
            EXPECT_EQ (event.type, platform::AURenderEventMIDI);
            EXPECT_EQ (event.sampleTime, c.expected) << c.time;
            EXPECT_EQ (event.cable, 0);
            EXPECT_EQ (event.length, 3);
            EXPECT_EQ (event.bytes[0], 0x90);
            EXPECT_EQ (event.bytes[2], 100);
        }
        EXPECT_TRUE (found) << c.time;
    }
}

TEST (HostedUnitMIDI, WithoutRenderResourcesMessagesAreDropped)
{
    LoadedUnit unit;
    const uint8_t noteOn[] = {0x90, 60, 100};
    EXPECT_EQ (unit.hostedUnit.scheduleMIDI (noteOn, 3, 0), ScheduleStatus::dropped);
    ASSERT_TRUE (unit.hostedUnit.allocateRenderResources (kMaxFrames, 2, 2, kSampleRate));
    EXPECT_TRUE (renderBlock (unit.hostedUnit, 64));
    // The message was dropped for good: it is not kept and delivered once resources exist.
    EXPECT_EQ (unit.fake ()->recording ().eventCount (), 0u);
}

TEST (HostedUnitMIDI, BytesAreOnlyReadDuringTheCall)
{
    LoadedUnit unit;
    ASSERT_TRUE (unit.hostedUnit.allocateRenderResources (kMaxFrames, 2, 2, kSampleRate));
    {
        std::vector<uint8_t> message = {0xB0, 7, 99};
        unit.hostedUnit.scheduleMIDI (message.data (), int32_t (message.size ()), 5);
        // Overwrites the bytes before the render, and the vector itself is gone by the end of the
        // scope. Had scheduleMIDI kept the pointer, the unit could not receive the original
        // message.
        message.assign ({0, 0, 0});
    }
    EXPECT_TRUE (renderBlock (unit.hostedUnit, 64));
    ASSERT_EQ (unit.fake ()->recording ().eventCount (), 1u);
    EXPECT_EQ (unit.fake ()->recording ().event (0).bytes, (std::array<uint8_t, 3> {0xB0, 7, 99}));
}

} // namespace
} // namespace Pelmora::HostedUnitTests
