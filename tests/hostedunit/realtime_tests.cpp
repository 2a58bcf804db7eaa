// The processing thread's calls allocate nothing: render, scheduleMIDI and
// scheduleParameter while render resources are allocated.
#include "loadedunit.h"

#include "allocationhooks.h"

#include <gtest/gtest.h>

#include <vector>

namespace Pelmora::HostedUnitTests {
namespace {

using Pelmora::Test::Allocations::allocationCount;

constexpr int32_t kFrames = 256;
constexpr int kBlocks = 200;

TEST (HostedUnitRealTime, ProcessingCallsAllocateNothing)
{
    FakeUnits::FakeUnitConfig config;
    // Two pull buffers make the unit pull its input in each render, so the copying of pulled input
    // is measured too.
    config.pullBuffers = {{}, {}};
    LoadedUnit unit (config);
    ASSERT_TRUE (unit.hostedUnit.allocateRenderResources (kFrames, 2, 2, 48000.0));
    std::vector<float> in0 (kFrames, 0.5f), in1 (kFrames, -0.5f), out0 (kFrames), out1 (kFrames);
    float* inputs[] = {in0.data (), in1.data ()};
    float* outputs[] = {out0.data (), out1.data ()};
    const uint8_t noteOn[] = {0x90, 64, 90};

    // Read after the vectors, the unit and its resources exist, so their allocations are not
    // counted. Results are gathered in a flag and checked after the second reading, which keeps
    // the test's own checks out of the count.
    const uint64_t before = allocationCount ();
    bool allRendered = true;
    for (int block = 0; block < kBlocks; ++block)
    {
        unit.hostedUnit.scheduleParameter (1, block % kFrames, 0.5f);
        unit.hostedUnit.scheduleMIDI (noteOn, 3, block % kFrames);
        // render stands left of &&, so one failed block does not skip the later calls and upset
        // the render count below.
        allRendered = unit.hostedUnit.render (inputs, 2, outputs, 2, kFrames) && allRendered;
    }
    const uint64_t after = allocationCount ();

    EXPECT_TRUE (allRendered);
    EXPECT_EQ (after - before, 0u);
    EXPECT_EQ (unit.fake ()->recording ().renderCount (), size_t (kBlocks));
    // One parameter event and one MIDI event per block: 400 for 200 blocks.
    EXPECT_EQ (unit.fake ()->recording ().eventCount (), size_t (2 * kBlocks));
}

} // namespace
} // namespace Pelmora::HostedUnitTests
