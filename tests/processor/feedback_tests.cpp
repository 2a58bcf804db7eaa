// The unit's own parameter changes on their way to the host: latest value
// per parameter, one point at offset 0 of the next block that renders, in
// the host's normalized scale, and nothing lost when the host gives no list
// or a report races the flush.

#include "support/hostedprocessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <thread>

namespace Pelmora::Test {
namespace {

using namespace Steinberg;
using Pelmora::FakeUnits::FakeParameter;
using Pelmora::FakeUnits::FakeUnitConfig;

FakeUnitConfig feedbackUnit ()
{
    FakeUnitConfig config;
    config.parameters = {
        {0x10, "unit", "Unit", 0.f, 1.f, 0.f},
        {0x11, "wide range", "Wide Range", 0.f, 16384.f, 0.f},
        {0x9007, "bend", "Pitch Bend Ch1", 0.f, 16384.f, 8192.f},
        {0x12, "empty", "Empty", 3.f, 3.f, 3.f},
        {0x13, "other", "Other", -1.f, 1.f, 0.f},
        {0x80000001, "unpublished", "Unpublished", 0.f, 1.f, 0.f},
    };
    return config;
}

class Feedback : public ::testing::Test
{
protected:
    Feedback () { host.activate (); }

    std::map<Vst::ParamID, ParameterPoint> pointsById (ProcessBlock& b)
    {
        std::map<Vst::ParamID, ParameterPoint> byId;
        for (const auto& point : b.outputPoints ())
        {
            EXPECT_EQ (byId.count (point.id), 0u) << "two points for " << std::hex << point.id;
            byId[point.id] = point;
        }
        return byId;
    }

    HostedProcessor host {feedbackUnit ()};
    ProcessBlock block;
};

TEST_F (Feedback, ThreeReportsGiveOnePointWithTheLastValue)
{
    for (float value : {0.25f, 0.5f, 0.75f})
        host.unit ()->reportFromOwnThread (0x10, value);
    host.process (block);
    const auto points = block.outputPoints ();
    ASSERT_EQ (points.size (), 1u);
    EXPECT_EQ (points[0].id, 0x10u);
    EXPECT_EQ (points[0].sampleOffset, 0);
    EXPECT_EQ (points[0].value, 0.75);

    // Delivered once: the next block has nothing to say.
    block.clear ();
    host.process (block);
    EXPECT_TRUE (block.outputPoints ().empty ());
}

struct ConversionCase
{
    const char* what;
    uint64_t address;
    float reported;
    double expected;
};

const ConversionCase kConversionCases[] = {
    {"mid range", 0x11, 8192.f, 0.5},
    {"above the range", 0x11, 20000.f, 1.0},
    {"below the range", 0x11, -5.f, 0.0},
    {"pitch bend 16383", 0x9007, 16383.f, 1.0},
    {"pitch bend 8191.5", 0x9007, 8191.5f, 0.5},
    {"empty range", 0x12, 3.25f, 0.25},
    {"negative minimum", 0x13, 0.f, 0.5},
};

TEST_F (Feedback, ReportsAreNormalizedWithTheParametersRange)
{
    for (const auto& c : kConversionCases)
    {
        block.clear ();
        host.unit ()->reportFromOwnThread (c.address, c.reported);
        host.process (block);
        const auto points = block.outputPoints ();
        ASSERT_EQ (points.size (), 1u) << c.what;
        EXPECT_EQ (points[0].id, Vst::ParamID (c.address)) << c.what;
        EXPECT_DOUBLE_EQ (points[0].value, c.expected) << c.what;
    }
}

TEST_F (Feedback, AnUnpublishedAddressGivesNoPoint)
{
    host.unit ()->reportFromOwnThread (0x80000001, 0.5f);
    host.process (block);
    EXPECT_TRUE (block.outputPoints ().empty ());
}

TEST_F (Feedback, WithoutAListTheReportsWaitForTheNextBlock)
{
    host.unit ()->reportFromOwnThread (0x10, 0.25f);
    block.data.outputParameterChanges = nullptr;
    host.process (block);
    EXPECT_EQ (host.unit ()->recording ().renderCount (), 1u);

    // The first report is not repeated: it waited by itself.
    host.unit ()->reportFromOwnThread (0x13, 1.f);
    ProcessBlock next;
    host.process (next);
    const auto points = pointsById (next);
    ASSERT_EQ (points.size (), 2u);
    EXPECT_EQ (points.at (0x10).value, 0.25);
    EXPECT_EQ (points.at (0x13).value, 1.0);
}

// How the host's new value for 0x10 reaches the processor after the unit's
// report on it: in the block that flushes, in a call without samples before
// it, or in a block without an output list before it.
enum class HostValueArrives
{
    InTheFlushingBlock,
    InACallWithoutSamples,
    InABlockWithoutOutputList,
};

// The unit's report was made before the host's change; sent back, the host
// would adopt the older value and lose its own. Other reports still go out.
TEST_F (Feedback, TheHostsValueWinsOverAReportPendingBeforeIt)
{
    for (const auto arrives : {HostValueArrives::InTheFlushingBlock, HostValueArrives::InACallWithoutSamples,
                               HostValueArrives::InABlockWithoutOutputList})
    {
        SCOPED_TRACE (int (arrives));
        host.unit ()->clearRecording ();
        host.unit ()->reportFromOwnThread (0x10, 0.25f);
        host.unit ()->reportFromOwnThread (0x13, 0.f);
        ProcessBlock before (arrives == HostValueArrives::InACallWithoutSamples ? 0 : kTestBlockSize);
        ProcessBlock& hostBlock = arrives == HostValueArrives::InTheFlushingBlock ? block : before;
        hostBlock.addPoint (0x10, 0, 0.75);
        if (arrives == HostValueArrives::InABlockWithoutOutputList)
            before.data.outputParameterChanges = nullptr;
        if (arrives != HostValueArrives::InTheFlushingBlock)
            host.process (before);
        host.process (block);

        const auto points = pointsById (block);
        EXPECT_EQ (points.count (0x10), 0u);
        ASSERT_EQ (points.count (0x13), 1u);
        EXPECT_EQ (points.at (0x13).value, 0.5);
        const auto& recording = host.unit ()->recording ();
        int hostValues = 0;
        for (size_t i = 0; i < recording.keptEvents (); ++i)
            hostValues += recording.event (i).address == 0x10 && recording.event (i).value == 0.75f;
        EXPECT_EQ (hostValues, 1) << "the unit gets the host's value";
        // Nothing of the old report comes later either.
        block.clear ();
        host.process (block);
        EXPECT_TRUE (block.outputPoints ().empty ());
        // The mark covered only the report before the host's value: the
        // unit's next change of its own reaches the host.
        host.unit ()->reportFromOwnThread (0x10, 0.5f);
        block.clear ();
        host.process (block);
        const auto later = pointsById (block);
        ASSERT_EQ (later.count (0x10), 1u) << "a later report dropped";
        EXPECT_EQ (later.at (0x10).value, 0.5);
        block.clear ();
    }
}

// The host's value wins only over the reports that waited when it arrived:
// the host sets 0x10 while another report waits, blocks without an output
// list go by, then the unit reports 0x10 of its own (the user turned its
// knob). The next block with a list carries the unit's value.
TEST_F (Feedback, AReportAfterTheHostsValueWinsHoweverManyBlocksWithoutAListCameBetween)
{
    for (const auto arrives : {HostValueArrives::InACallWithoutSamples, HostValueArrives::InABlockWithoutOutputList})
    {
        SCOPED_TRACE (int (arrives));
        host.unit ()->reportFromOwnThread (0x13, 1.f);
        ProcessBlock hostBlock (arrives == HostValueArrives::InACallWithoutSamples ? 0 : kTestBlockSize);
        hostBlock.addPoint (0x10, 0, 0.75);
        hostBlock.data.outputParameterChanges = nullptr;
        host.process (hostBlock);
        for (int i = 0; i < 3; ++i)
        {
            ProcessBlock withoutList;
            withoutList.data.outputParameterChanges = nullptr;
            host.process (withoutList);
        }
        host.unit ()->reportFromOwnThread (0x10, 0.25f);

        host.process (block);
        const auto points = pointsById (block);
        ASSERT_EQ (points.count (0x10), 1u) << "the unit's newer value was dropped";
        EXPECT_EQ (points.at (0x10).value, 0.25);
        EXPECT_EQ (points.count (0x13), 1u);
        block.clear ();
    }
}

// A report made after the host's value went out is the unit's newer value.
TEST_F (Feedback, AReportAfterTheHostsBlockIsDelivered)
{
    block.addPoint (0x10, 0, 0.75);
    host.process (block);
    host.unit ()->reportFromOwnThread (0x10, 0.25f);
    ProcessBlock next;
    host.process (next);
    const auto points = pointsById (next);
    ASSERT_EQ (points.count (0x10), 1u);
    EXPECT_EQ (points.at (0x10).value, 0.25);
}

TEST (FeedbackBeforeProcessing, ReportsBeforeTheFirstBlockAreDelivered)
{
    HostedProcessor host (feedbackUnit ());
    host.unit ()->reportFromOwnThread (0x10, 0.5f);
    host.activate ();
    host.unit ()->reportFromOwnThread (0x13, -1.f);
    ProcessBlock block;
    host.process (block);
    EXPECT_EQ (block.outputPoints ().size (), 2u);
}

// A host list that has no queue for one ID: that entry is lost, the others
// are written.
class ListRefusingOneId : public Vst::ParameterChanges
{
public:
    explicit ListRefusingOneId (Vst::ParamID refusedId) : refused (refusedId) {}
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        return id == refused ? nullptr : ParameterChanges::addParameterData (id, index);
    }

private:
    Vst::ParamID refused;
};

TEST_F (Feedback, AQueueTheHostRefusesLosesOnlyThatEntry)
{
    ListRefusingOneId list (0x10);
    block.data.outputParameterChanges = &list;
    host.unit ()->reportFromOwnThread (0x10, 0.5f);
    host.unit ()->reportFromOwnThread (0x13, 1.f);
    host.process (block);
    ASSERT_EQ (list.getParameterCount (), 1);
    EXPECT_EQ (list.getParameterData (0)->getParameterId (), 0x13u);

    // Lost, not kept: the next block has nothing for 0x10.
    ProcessBlock next;
    host.process (next);
    EXPECT_TRUE (next.outputPoints ().empty ());
}

// The unit reports from a thread of its own while the host processes: each
// block carries at most one point per parameter, each a value the unit set,
// and when the unit stops the last value it set is the last one delivered.
// Run under ThreadSanitizer this also shows the table and its lock.
TEST_F (Feedback, ReportsRacingTheFlushAreDeliveredByTheNextFlush)
{
    constexpr int kBlocks = 3000;
    constexpr uint64_t kReports = 1000;
    constexpr double kGridSteps = 64.0;
    // The fake steps through its range in 64 steps: -1, -1 + 2/64, ...
    host.unit ()->startReporting (0x13);
    std::map<Vst::ParamID, double> lastDelivered;
    int blocksWithPoints = 0;
    auto collect = [&] () {
        const auto points = pointsById (block);
        blocksWithPoints += !points.empty ();
        for (const auto& [id, point] : points)
        {
            EXPECT_EQ (point.sampleOffset, 0);
            EXPECT_GE (point.value, 0.0);
            EXPECT_LE (point.value, 1.0);
            EXPECT_EQ (id, 0x13u);
            const double steps = point.value * kGridSteps;
            EXPECT_NEAR (steps, std::round (steps), 1e-3) << "not a value the unit set: " << point.value;
            lastDelivered[id] = point.value;
        }
    };
    // Until both sides have done enough, however busy the machine is.
    const auto giveUp = std::chrono::steady_clock::now () + std::chrono::seconds (20);
    for (int i = 0;
         (i < kBlocks || host.unit ()->reportsMade () < kReports) && std::chrono::steady_clock::now () < giveUp; ++i)
    {
        block.clear ();
        host.process (block);
        collect ();
        std::this_thread::yield ();
    }
    host.unit ()->stopReporting ();
    const uint64_t reports = host.unit ()->reportsMade ();
    // Two blocks: a report that raced the last flush comes out in the first.
    for (int i = 0; i < 2; ++i)
    {
        block.clear ();
        host.process (block);
        collect ();
    }
    block.clear ();
    host.process (block);
    EXPECT_TRUE (block.outputPoints ().empty ());

    ASSERT_GE (reports, kReports);
    EXPECT_GT (blocksWithPoints, 0);
    const float finalValue = host.unit ()->parameterTree ()->parameterWithAddress (0x13)->value ();
    ASSERT_EQ (lastDelivered.count (0x13), 1u);
    EXPECT_EQ (lastDelivered[0x13], double ((finalValue + 1.f) / 2.f));
}

TEST (FeedbackTeardown, DestroyingTheInstanceWhileTheUnitReportsIsSafe)
{
    for (int round = 0; round < 20; ++round)
    {
        HostedProcessor host (feedbackUnit ());
        host.activate ();
        host.unit ()->startReporting (0x11);
        ProcessBlock block;
        host.process (block);
        // The reporter must be at work when the instance goes.
        const auto deadline = std::chrono::steady_clock::now () + std::chrono::seconds (5);
        while (host.unit ()->reportsMade () < 2 && std::chrono::steady_clock::now () < deadline)
            std::this_thread::yield ();
        ASSERT_GE (host.unit ()->reportsMade (), 2u);
        // The instance goes with the reporter still running; the unit stops
        // it only when the hosted unit lets the unit go, after the listener
        // was detached.
    }
}

} // namespace
} // namespace Pelmora::Test
