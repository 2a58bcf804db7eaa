// Many instances of both classes at once, as a large project has them:
// created on several threads, processed on several processing threads side
// by side while every unit keeps reporting parameter changes from a thread
// of its own, then destroyed on several threads. Clean under ThreadSanitizer.
#include "support/processblock.h"
#include "hostileunits.h"
#include "support/hostreads.h"
#include "support/plugininstance.h"

#include "fakeunits/fakeunit.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace Pelmora::HostileTests {

// The host toolkit (tests/support).
using namespace Pelmora::Test;

namespace {

using namespace Steinberg;

constexpr int kInstancesPerClass = 32;
constexpr int kHostThreads = 8;
constexpr int kProcessingThreads = 4;
constexpr int kBlocks = kSanitizedBuild ? 40 : 150;
constexpr int32 kBlockFrames = 128;
constexpr double kSampleRate = 48000.0;
constexpr float kFakeLevel = 0.25f;

// Runs work (index) for every index in [0, count) on `threads` threads,
// each taking every threads-th index.
void onThreads (int threads, int count, const std::function<void (int)>& work)
{
    std::vector<std::thread> running;
    running.reserve (size_t (threads));
    for (int t = 0; t < threads; ++t)
        running.emplace_back ([&, t] () {
            for (int index = t; index < count; index += threads)
                work (index);
        });
    for (std::thread& thread : running)
        thread.join ();
}

TEST (ManyInstances, CreatedProcessedAndDestroyedOnSeveralThreadsWhileTheirUnitsReport)
{
    ASSERT_TRUE (Pelmora::Test::bundleModule ());
    FakeUnits::FakeUnitRegistration registration (channelControlFake ());
    const int total = kInstancesPerClass * int (pluginClasses ().size ());
    std::vector<std::unique_ptr<PluginInstance>> instances {size_t (total)};

    onThreads (kHostThreads, total, [&] (int index) {
        auto instance = std::make_unique<PluginInstance> (pluginClasses ()[size_t (index) % pluginClasses ().size ()]);
        if (!instance->complete ())
            return;
        EXPECT_EQ (instance->initialize (), kResultOk);
        Vst::ProcessSetup setup = processSetup (kBlockFrames, kSampleRate);
        EXPECT_EQ (instance->processor ()->setupProcessing (setup), kResultOk);
        EXPECT_EQ (instance->component ()->setActive (true), kResultOk);
        instances[size_t (index)] = std::move (instance);
    });
    ASSERT_FALSE (HasFailure ());
    const std::vector<FakeUnits::FakeUnit*> units = registration.probe ().liveUnits ();
    ASSERT_EQ (units.size (), size_t (total)) << "every instance loaded a unit of its own";
    for (FakeUnits::FakeUnit* unit : units)
        unit->startReporting (unit->config ().parameters.back ().address);

    // Each processing thread owns a share of the instances and takes them in
    // turn, block by block, as a host's audio threads do.
    std::vector<size_t> reported (size_t (total), 0);
    onThreads (kProcessingThreads, kProcessingThreads, [&] (int thread) {
        ProcessBlock block {kHostileCapacity};
        for (int i = 0; i < kBlocks; ++i)
        {
            for (int index = thread; index < total; index += kProcessingThreads)
            {
                block.begin (kBlockFrames);
                block.addNoteOn (int16 (i % 16), int16 (36 + i % 60), 0.7f, i % kBlockFrames);
                EXPECT_EQ (block.process (*instances[size_t (index)]->processor ()), kResultOk);
                EXPECT_EQ (block.firstSampleOtherThan (0, kFakeLevel), kBlockFrames);
                reported[size_t (index)] += size_t (block.outputChanges.getParameterCount ());
            }
        }
    });
    size_t instancesThatReported = 0;
    for (size_t count : reported)
        instancesThatReported += count > 0;
    EXPECT_GT (instancesThatReported, 0u) << "no unit's reports reached its host";

    onThreads (kHostThreads, total, [&] (int index) {
        PluginInstance& instance = *instances[size_t (index)];
        EXPECT_EQ (instance.component ()->setActive (false), kResultOk);
        EXPECT_EQ (instance.terminate (), kResultOk);
        instances[size_t (index)].reset ();
    });
    EXPECT_EQ (registration.probe ().unitsAlive (), 0);
    EXPECT_EQ (registration.probe ().unitsCreated (), total);
}

} // namespace
} // namespace Pelmora::HostileTests
