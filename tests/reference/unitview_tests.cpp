// The reference unit's view controller: answered exactly once, on the main
// thread, with a view of its own.
#include "unittestsupport.h"

#include "platform/appkit.h"
#include "platform/runloop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace Pelmora::reference {
namespace {

using namespace platform;
using namespace test;

constexpr NSTimeInterval kTurnSeconds = 0.005;

struct Answer
{
    std::atomic<int> calls {0};
    std::atomic<bool> onMainThread {false};
    StrongRef<NSViewController> controller;
};

AUViewControllerCompletionHandler recordInto (const std::shared_ptr<Answer>& answer)
{
    return [answer] (NSViewController* controller) {
        answer->controller = StrongRef<NSViewController>::retain (controller);
        answer->onMainThread.store (NSThread::isMainThread ());
        answer->calls.fetch_add (1);
    };
}

void turnMainRunLoopUntil (const std::function<bool ()>& condition, double seconds = kWaitSeconds)
{
    const auto deadline = std::chrono::steady_clock::now () + std::chrono::duration<double> (seconds);
    while (!condition () && std::chrono::steady_clock::now () < deadline)
        NSRunLoop::currentRunLoop ()->runUntilDate (NSDate::dateWithTimeIntervalSinceNow (kTurnSeconds).get ());
}

void expectTheUnitsOwnView (const Answer& answer)
{
    ASSERT_TRUE (answer.controller);
    NSView* view = answer.controller->view ();
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->frame ().size.width, 640);
    EXPECT_EQ (view->frame ().size.height, 480);
    EXPECT_TRUE (view->isFlipped ()); // the drawn panel, measured from its top
    EXPECT_EQ (view->superview (), nullptr);
    EXPECT_EQ (answer.controller->preferredContentSize ().width, 640);
    EXPECT_EQ (answer.controller->preferredContentSize ().height, 480);
}

class ReferenceUnitView : public testing::Test
{
protected:
    void SetUp () override
    {
        if (!NSThread::isMainThread ())
            GTEST_SKIP () << "the view tests run on the main thread";
    }
};

TEST_F (ReferenceUnitView, OnTheMainThreadTheAnswerComesAtOnce)
{
    StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
    ASSERT_TRUE (unit);
    auto answer = std::make_shared<Answer> ();
    unit->requestViewControllerWithCompletionHandler (recordInto (answer));
    EXPECT_EQ (answer->calls.load (), 1);
    EXPECT_TRUE (answer->onMainThread.load ());
    expectTheUnitsOwnView (*answer);
}

TEST_F (ReferenceUnitView, FromAnotherThreadTheAnswerComesOnceOnTheMainThread)
{
    StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
    ASSERT_TRUE (unit);
    auto answer = std::make_shared<Answer> ();
    std::atomic<bool> returned {false};
    std::thread requester ([&] {
        unit->requestViewControllerWithCompletionHandler (recordInto (answer));
        returned.store (true);
    });
    turnMainRunLoopUntil ([&] { return returned.load () && answer->calls.load () > 0; });
    requester.join ();
    constexpr double kSettleSeconds = 0.1;
    turnMainRunLoopUntil ([] { return false; }, kSettleSeconds); // a second answer would come now
    EXPECT_EQ (answer->calls.load (), 1);
    EXPECT_TRUE (answer->onMainThread.load ());
    expectTheUnitsOwnView (*answer);
}

TEST_F (ReferenceUnitView, AnAnswerStillPendingOutlivesTheUnit)
{
    auto answer = std::make_shared<Answer> ();
    {
        StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
        ASSERT_TRUE (unit);
        std::thread requester ([&] { unit->requestViewControllerWithCompletionHandler (recordInto (answer)); });
        requester.join ();
    }
    EXPECT_EQ (answer->calls.load (), 0) << "the main thread has not turned yet";
    turnMainRunLoopUntil ([&] { return answer->calls.load () > 0; });
    EXPECT_EQ (answer->calls.load (), 1);
    expectTheUnitsOwnView (*answer);
}

TEST_F (ReferenceUnitView, EveryRequestGetsAControllerOfItsOwn)
{
    StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
    ASSERT_TRUE (unit);
    auto first = std::make_shared<Answer> ();
    auto second = std::make_shared<Answer> ();
    unit->requestViewControllerWithCompletionHandler (recordInto (first));
    unit->requestViewControllerWithCompletionHandler (recordInto (second));
    ASSERT_TRUE (first->controller && second->controller);
    EXPECT_NE (first->controller, second->controller);
    EXPECT_NE (first->controller->view (), second->controller->view ());
}

} // namespace
} // namespace Pelmora::reference
