// The reference unit's view controller: answered exactly once, on the main
// thread, with a view of its own. Its sliders as a musician reads them:
// frequencies and times on logarithmic scales, in the units that suit them.
#include "unittestsupport.h"

#include "engine/parametertable.h"
#include "unit/slidermapping.h"

#include "platform/appkit.h"
#include "platform/runloop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <thread>

namespace Pelmora::reference {
namespace {

using namespace platform;
using namespace test;

// Requests view controllers from the unit and checks when, where and how often the answer comes,
// then checks how slider positions, values and texts relate. recordInto makes a completion handler
// that writes into a shared Answer, and turnMainRunLoopUntil lets the main thread deliver answers
// requested from another thread. The tests that use views share a fixture that skips them off the
// main thread, while the slider tests need only a unit and its parameters. The last test joins
// both halves by pressing the mouse on a track and reading the parameter.
constexpr NSTimeInterval kTurnSeconds = 0.005;

// Shared between the test and the handler. controller is not atomic, so it may be read only once
// calls is above zero.
struct Answer
{
    std::atomic<int> calls {0};
    std::atomic<bool> onMainThread {false};
    StrongRef<NSViewController> controller;
};

AUViewControllerCompletionHandler recordInto (const std::shared_ptr<Answer>& answer)
{
    // The handler holds its own reference to the answer, so the record stays alive however late
    // the call comes.
    return [answer] (NSViewController* controller) {
        // Takes a reference, so the test can use the controller after the handler has returned.
        answer->controller = StrongRef<NSViewController>::retain (controller);
        answer->onMainThread.store (NSThread::isMainThread ());
        // Counted last: a thread that sees the new count also sees the controller and the flag
        // stored before it.
        answer->calls.fetch_add (1);
    };
}

// Has to be called on the main thread, because it runs the calling thread's own loop. It tests the
// condition between slices of 5 ms and returns silently when the time is up, so callers must check
// the outcome themselves.
void turnMainRunLoopUntil (const std::function<bool ()>& condition, double seconds = kWaitSeconds)
{
    const auto deadline = std::chrono::steady_clock::now () + std::chrono::duration<double> (seconds);
    while (!condition () && std::chrono::steady_clock::now () < deadline)
        NSRunLoop::currentRunLoop ()->runUntilDate (NSDate::dateWithTimeIntervalSinceNow (kTurnSeconds).get ());
}

// A failed ASSERT leaves only this helper, and the calling test goes on.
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
        // A skip in SetUp keeps the test body from running. Off the main thread the run loop
        // turned here would not be the one that delivers the answers.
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
    // Checked without turning the run loop, so an answer merely queued for later would fail.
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
    // Waits for the request to return as well as for the answer. Joining first would block the
    // main thread, and a request that waits for that thread could then never finish.
    turnMainRunLoopUntil ([&] { return returned.load () && answer->calls.load () > 0; });
    requester.join ();
    constexpr double kSettleSeconds = 0.1;
    // The condition is never true, so the loop turns for the full 0.1 seconds.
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
        // The main thread does not turn while it waits here, so the request must return without
        // waiting for its answer. The join also ends the use of unit before the scope releases it.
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
    // Both controllers are still held, so equal pointers could only mean a shared object and not a
    // reused address.
    EXPECT_NE (first->controller, second->controller);
    EXPECT_NE (first->controller->view (), second->controller->view ());
}

TEST (ReferenceUnitSliders, FrequenciesAndTimesSitOnLogarithmicScales)
{
    StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
    ASSERT_TRUE (unit);
    struct Case
    {
        AUParameterAddress address;
        AUValue value;
        double position;
    };
    // On a logarithmic scale the middle is the square root of the product of the bounds: for 20 to
    // 20000 Hz that is the root of 400000, about 632.456. An attack of 5 ms is 5 times the lowest
    // value in a range of 10000 to 1, which gives log 5 / log 10000, about 0.175.
    const Case cases[] = {
        {kCutoff, 2500.f, std::log (125.0) / std::log (1000.0)}, // 70 %, not 12 %
        {kCutoff, 20.f, 0.0},
        {kCutoff, 20000.f, 1.0},
        {kCutoff, 632.456f, 0.5}, // the geometric middle
        {kAmpAttack, 0.1f, 0.5},  // 1 ms to 10 s: four decades
        {kAmpAttack, 0.005f, std::log (5.0) / std::log (10000.0)},
        {kVibratoRate, 1.095445f, 0.5},
        {kResonance, 20.f, 0.2}, // percentages stay linear
        {kVolume, -27.f, 0.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message () << "address " << c.address << ", value " << c.value);
        const AUParameter& parameter = parameterAt (*unit, c.address);
        EXPECT_NEAR (sliderPosition (parameter, c.value), c.position, 1e-5);
        // The tolerance is relative because the values run from milliseconds to 20 kHz: it allows
        // 0.25 Hz at 2500 Hz, but only 0.0000005 s at 5 ms.
        EXPECT_NEAR (sliderValue (parameter, c.position), c.value, std::fabs (c.value) * 1e-4);
    }
    // Positions outside 0 to 1 stop at the ends of the range, exactly and without a tolerance.
    EXPECT_EQ (sliderValue (parameterAt (*unit, kCutoff), -1.0), 20.f);
    EXPECT_EQ (sliderValue (parameterAt (*unit, kCutoff), 2.0), 20000.f);
}

TEST (ReferenceUnitSliders, ValuesReadInTheUnitsThatSuitThem)
{
    StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
    ASSERT_TRUE (unit);
    struct Case
    {
        AUParameterAddress address;
        AUValue value;
        const char* text;
    };
    // Three significant digits, with the unit chosen after rounding: 0.99996 s is 999.96 ms, which
    // would round to 1000 ms and so reads "1.00 s", and 999.7 Hz reads "1.00 kHz" in the same way.
    const Case cases[] = {
        {kAmpAttack, 0.005f, "5.00 ms"},  {kAmpAttack, 0.001f, "1.00 ms"},  {kAmpRelease, 0.3f, "300 ms"},
        {kAmpAttack, 0.0125f, "12.5 ms"}, {kAmpAttack, 0.99996f, "1.00 s"}, {kAmpDecay, 2.5f, "2.50 s"},
        {kAmpDecay, 10.f, "10.0 s"},      {kCutoff, 2500.f, "2.50 kHz"},    {kCutoff, 20000.f, "20.0 kHz"},
        {kCutoff, 440.f, "440 Hz"},       {kCutoff, 999.7f, "1.00 kHz"},    {kVibratoRate, 5.5f, "5.50 Hz"},
        {kVolume, -6.f, "-6.00 dB"},      {kResonance, 20.f, "20.0 %"},     {kFmRatio, 2.f, "2.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ (sliderValueText (parameterAt (*unit, c.address), c.value), c.text)
            << "address " << c.address << ", value " << c.value;
}

// The editor's 800 by 700: a press in the middle of the Filter group's first
// track (Cutoff) sets the geometric middle of its range.
TEST_F (ReferenceUnitView, APressOnATrackSetsTheValueOfItsPlace)
{
    StrongRef<AUAudioUnit> unit = instantiateReferenceUnit ();
    ASSERT_TRUE (unit);
    auto answer = std::make_shared<Answer> ();
    unit->requestViewControllerWithCompletionHandler (recordInto (answer));
    ASSERT_TRUE (answer->controller);
    NSView* view = answer->controller->view ();
    view->setFrame (CGRectMake (0, 0, 800, 700));
    // Three columns of (800 - 4 * 12) / 3 points; a track from 40 % to 70 %
    // of its group's width; the first row 20 points below the group's top.
    const CGFloat columnWidth = (800 - 4 * 12) / 3.0;
    // A column is 752 / 3, about 250.67 points wide, so the second group starts at about 274.67.
    // Its track's middle, 55 % of the width further on, lies at about 412.53.
    const CGFloat trackMiddle = 12 + columnWidth + 12 + columnWidth * 0.55;
    view->mouseDown (NSEvent (CGPoint {trackMiddle, 82}));
    view->mouseUp (NSEvent (CGPoint {trackMiddle, 82}));
    // The track is about 75 points long for a range of 1000 to 1, so one point changes the cutoff
    // by roughly 9 %, or 58 Hz here. The tolerance of 2 Hz therefore fails if the press is rounded
    // to whole points.
    EXPECT_NEAR (parameterAt (*unit, kCutoff).value (), 632.5, 2.0);
}

} // namespace
} // namespace Pelmora::reference
