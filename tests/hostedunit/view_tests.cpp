// The unit's view controller: the completion exactly once per request, the
// controller kept, the preferred size truncated toward zero.
#include "loadedunit.h"

#include "platform/runloop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace Pelmora::HostedUnitTests {
namespace {

using namespace std::chrono_literals;
using FakeUnits::FakeUnitConfig;
using FakeUnits::ViewAnswer;

// A limit for the failing case only; waiting ends as soon as the answers are in.
constexpr auto kAnswerTimeout = 5s;

// What the completions of one or more requests delivered.
class Answers
{
public:
    struct Answer
    {
        void* view;
        int32_t width;
        int32_t height;
        std::thread::id thread;
    };

    // The returned function refers to this object, so an Answers must outlive the last completion
    // that can still come. The lock is needed because completions may run on other threads.
    ViewCompletion completion ()
    {
        return [this] (void* view, int32_t width, int32_t height) {
            std::lock_guard<std::mutex> lock (mutex);
            answers.push_back ({view, width, height, std::this_thread::get_id ()});
        };
    }
    // Returns a copy made under the lock, so the caller can read it while further answers are
    // being added.
    std::vector<Answer> taken () const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return answers;
    }
    size_t count () const { return taken ().size (); }

    // Turns the calling thread's run loop until `wanted` answers are in.
    bool awaitWithRunLoop (size_t wanted) const
    {
        // The run loop turns in slices of 10 ms, with the count looked at between them. The final
        // count includes an answer that arrived in the last slice.
        const auto start = std::chrono::steady_clock::now ();
        while (count () < wanted && std::chrono::steady_clock::now () - start < kAnswerTimeout)
            platform::NSRunLoop::currentRunLoop ()->runUntilDate (
                platform::NSDate::dateWithTimeIntervalSinceNow (0.01).get ());
        return count () >= wanted;
    }

private:
    mutable std::mutex mutex;
    std::vector<Answer> answers;
};

void expectAnswer (const Answers::Answer& answer, const void* view, int32_t width, int32_t height)
{
    EXPECT_EQ (answer.view, view);
    EXPECT_EQ (answer.width, width);
    EXPECT_EQ (answer.height, height);
}

// Both default sizes have a fraction, so that truncation (640 by 480) can be told from rounding up
// (641 by 481).
FakeUnitConfig answering (ViewAnswer answer, platform::CGSize size = {640.9, 480.5})
{
    FakeUnitConfig config;
    config.viewAnswer = answer;
    config.preferredContentSize = size;
    return config;
}

TEST (HostedUnitView, WithoutUnitCompletesBeforeReturning)
{
    HostedUnit hostedUnit;
    Answers answers;
    hostedUnit.requestViewController (answers.completion ());
    const auto taken = answers.taken ();
    // Nothing waits in between, so the completion must have run inside the request.
    ASSERT_EQ (taken.size (), 1u);
    expectAnswer (taken[0], nullptr, 0, 0);
    // The record exists even when no unit was ever loaded.
    EXPECT_EQ (HostedUnitTestAccess::record (hostedUnit)->viewController.get (), nullptr);
}

TEST (HostedUnitView, DeliversTheViewAndKeepsTheController)
{
    LoadedUnit unit (answering (ViewAnswer::AtOnce));
    Answers answers;
    unit.hostedUnit.requestViewController (answers.completion ());
    const auto taken = answers.taken ();
    ASSERT_EQ (taken.size (), 1u);
    const auto controllers = unit.fake ()->deliveredControllers ();
    ASSERT_EQ (controllers.size (), 1u);
    EXPECT_NE (controllers[0]->view (), nullptr);
    expectAnswer (taken[0], controllers[0]->view (), 640, 480);
    // The record refers to the very controller the unit delivered, which keeps it alive while its
    // view is in use.
    EXPECT_EQ (unit.record ().viewController.get (), controllers[0].get ());
}

struct SizeCase
{
    platform::CGSize preferred;
    int32_t width;
    int32_t height;
};

class HostedUnitViewSize : public testing::TestWithParam<SizeCase>
{
};

TEST_P (HostedUnitViewSize, PreferredSizeIsTruncatedTowardZero)
{
    LoadedUnit unit (answering (ViewAnswer::AtOnce, GetParam ().preferred));
    Answers answers;
    unit.hostedUnit.requestViewController (answers.completion ());
    ASSERT_EQ (answers.count (), 1u);
    EXPECT_EQ (answers.taken ()[0].width, GetParam ().width);
    EXPECT_EQ (answers.taken ()[0].height, GetParam ().height);
}

// Negative sizes tell truncation from rounding down: -3.7 gives -3, not -4. Sizes of 1e12 do not
// fit into 32 bits, where a plain cast would be undefined, and are held at the limits of int32_t.
INSTANTIATE_TEST_SUITE_P (Sizes, HostedUnitViewSize,
                          testing::Values (SizeCase {{640.9, 480.5}, 640, 480}, SizeCase {{800.0, 700.0}, 800, 700},
                                           SizeCase {{0.99, 1.0}, 0, 1}, SizeCase {{-3.7, -0.2}, -3, 0},
                                           SizeCase {{1e12, -1e12}, INT32_MAX, INT32_MIN}));

TEST (HostedUnitView, SecondControllerReplacesAndReleasesTheFirst)
{
    LoadedUnit unit (answering (ViewAnswer::AtOnce));
    Answers answers;
    unit.hostedUnit.requestViewController (answers.completion ());
    unit.hostedUnit.requestViewController (answers.completion ());
    ASSERT_EQ (answers.count (), 2u);
    const auto controllers = unit.fake ()->deliveredControllers (); // one more reference each
    // Had the first controller not been released on replacement, its count below would be 3 as
    // well.
    ASSERT_EQ (controllers.size (), 2u);
    EXPECT_EQ (unit.record ().viewController.get (), controllers[1].get ());
    EXPECT_EQ (controllers[0]->retainCount (), 2); // the fake's and ours here
    EXPECT_EQ (controllers[1]->retainCount (), 3); // and the HostedUnit's
}

TEST (HostedUnitView, NilAnswerKeepsTheEarlierController)
{
    LoadedUnit unit (answering (ViewAnswer::AtOnce));
    Answers answers;
    unit.hostedUnit.requestViewController (answers.completion ());
    // From here on the unit answers without a controller. The caller is told so with a null view
    // and zero sizes, but the record does not drop the controller it already has.
    unit.fake ()->setViewAnswer (ViewAnswer::NoController);
    unit.hostedUnit.requestViewController (answers.completion ());
    const auto taken = answers.taken ();
    ASSERT_EQ (taken.size (), 2u);
    expectAnswer (taken[1], nullptr, 0, 0);
    EXPECT_EQ (unit.record ().viewController.get (), unit.fake ()->deliveredControllers ().at (0).get ());
}

TEST (HostedUnitView, ControllerWithoutViewGivesItsSize)
{
    LoadedUnit unit (answering (ViewAnswer::ControllerWithoutView, {300.2, 200.8}));
    Answers answers;
    unit.hostedUnit.requestViewController (answers.completion ());
    const auto taken = answers.taken ();
    ASSERT_EQ (taken.size (), 1u);
    // A missing view does not count as a missing controller: the size is still passed on, 300.2 by
    // 200.8 as 300 by 200, and the controller is kept.
    expectAnswer (taken[0], nullptr, 300, 200);
    EXPECT_NE (unit.record ().viewController.get (), nullptr);
}

TEST (HostedUnitView, SecondAnswerOfAFaultyUnitIsIgnored)
{
    // The unit calls its handler twice for one request, and only the first call may reach the
    // completion.
    LoadedUnit unit (answering (ViewAnswer::Twice));
    Answers answers;
    unit.hostedUnit.requestViewController (answers.completion ());
    EXPECT_EQ (answers.count (), 1u);
}

TEST (HostedUnitView, AnswerThroughTheMainQueueArrivesLater)
{
    LoadedUnit unit (answering (ViewAnswer::LaterThroughMainQueue));
    Answers answers;
    unit.hostedUnit.requestViewController (answers.completion ());
    // Still nothing, because the main queue is served by the run loop, which has not turned since
    // the request.
    EXPECT_EQ (answers.count (), 0u);
    ASSERT_TRUE (answers.awaitWithRunLoop (1));
    const auto taken = answers.taken ();
    EXPECT_EQ (taken[0].width, 640);
    // The answer runs on the thread that turns the loop, which is the one running this test.
    EXPECT_EQ (taken[0].thread, std::this_thread::get_id ());
    EXPECT_EQ (unit.record ().viewController.get (), unit.fake ()->deliveredControllers ().at (0).get ());
    // Turning on finds nothing more.
    platform::NSRunLoop::currentRunLoop ()->runUntilDate (
        platform::NSDate::dateWithTimeIntervalSinceNow (0.05).get ());
    EXPECT_EQ (answers.count (), 1u);
}

TEST (HostedUnitView, AnswerFromTheUnitsOwnThread)
{
    LoadedUnit unit (answering (ViewAnswer::OnOtherThread));
    Answers answers;
    unit.hostedUnit.requestViewController (answers.completion ());
    // Joining guarantees that the answer is in and that no other thread is still writing to the
    // record when it is read below.
    unit.fake ()->joinViewThreads ();
    const auto taken = answers.taken ();
    ASSERT_EQ (taken.size (), 1u);
    EXPECT_NE (taken[0].thread, std::this_thread::get_id ());
    EXPECT_EQ (taken[0].width, 640);
    EXPECT_EQ (unit.record ().viewController.get (), unit.fake ()->deliveredControllers ().at (0).get ());
}

TEST (HostedUnitView, ConcurrentAnswersFromOtherThreadsKeepOneOfTheControllers)
{
    LoadedUnit unit (answering (ViewAnswer::OnOtherThread));
    Answers answers;
    constexpr size_t kRequests = 16;
    // Each request may be answered on a thread of its own, so storing and replacing the controller
    // happens concurrently. Which one stays last is open; the test only asks that it is one of
    // those delivered.
    for (size_t i = 0; i < kRequests; ++i)
        unit.hostedUnit.requestViewController (answers.completion ());
    unit.fake ()->joinViewThreads ();
    EXPECT_EQ (answers.count (), kRequests);
    const auto controllers = unit.fake ()->deliveredControllers ();
    int kept = 0;
    for (const auto& controller : controllers)
        kept += controller.get () == unit.record ().viewController.get () ? 1 : 0;
    // Exactly one match, and the reference counts below show that each replaced controller was
    // released once, neither leaked nor released too often.
    EXPECT_EQ (kept, 1);
    for (const auto& controller : controllers) // ours here and the fake's, plus the HostedUnit's for one
        EXPECT_EQ (controller->retainCount (), controller.get () == unit.record ().viewController.get () ? 3 : 2);
}

TEST (HostedUnitView, UnansweredRequestNeverCompletes)
{
    LoadedUnit unit (answering (ViewAnswer::Never));
    Answers answers;
    unit.hostedUnit.requestViewController (answers.completion ());
    // Gives a late answer 50 ms to turn up before the test concludes that there is none.
    platform::NSRunLoop::currentRunLoop ()->runUntilDate (
        platform::NSDate::dateWithTimeIntervalSinceNow (0.05).get ());
    EXPECT_EQ (answers.count (), 0u);
    EXPECT_EQ (unit.record ().viewController.get (), nullptr);
}

TEST (HostedUnitView, LateAnswerAfterTheHostedUnitIsGoneLandsSafely)
{
    auto unit = std::make_unique<LoadedUnit> (answering (ViewAnswer::Never));
    // A reference of the test's own keeps the unit, and the handler stored in it, alive after the
    // HostedUnit is destroyed.
    platform::StrongRef<FakeUnits::FakeUnit> fake = platform::StrongRef<FakeUnits::FakeUnit>::retain (unit->fake ());
    Answers answers;
    unit->hostedUnit.requestViewController (answers.completion ());
    // A weak pointer watches the record without prolonging its life.
    std::weak_ptr<const HostedUnit::Record> record = HostedUnitTestAccess::record (unit->hostedUnit);
    unit.reset ();
    EXPECT_FALSE (record.expired ()); // the pending request shares it
    fake->answerKeptViewHandlers ();
    ASSERT_EQ (answers.count (), 1u);
    EXPECT_EQ (answers.taken ()[0].view, fake->deliveredControllers ().at (0)->view ());
    // Answering lets go of the handler, which was the last owner of the record.
    EXPECT_TRUE (record.expired ());
}

TEST (HostedUnitView, DroppedRequestLetsTheRecordGo)
{
    auto unit = std::make_unique<LoadedUnit> (answering (ViewAnswer::Never));
    Answers answers;
    unit->hostedUnit.requestViewController (answers.completion ());
    std::weak_ptr<const HostedUnit::Record> record = HostedUnitTestAccess::record (unit->hostedUnit);
    // The registration is destroyed together with the LoadedUnit, so the test needs its own share
    // of the probe to read it afterwards.
    auto probe = unit->registration.sharedProbe ();
    // The unit keeps the handler, which shares the record, which holds the
    // unit: destroying the HostedUnit must still free all three.
    unit.reset ();
    // Unlike in the test before, nobody outside holds the unit here, so the ring of owners has to
    // be broken by the destruction itself.
    EXPECT_EQ (probe->unitsDestroyed (), 1);
    EXPECT_TRUE (record.expired ());
    // A request that is dropped ends silently: its completion is not called with an empty answer.
    EXPECT_EQ (answers.count (), 0u);
}

} // namespace
} // namespace Pelmora::HostedUnitTests
