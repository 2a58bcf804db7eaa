// The editor's wait for the unit's view: what it costs a host thread, the
// main-thread rule that keeps it off dispatch_sync on the main thread, and
// main-queue work of other components that runs while it waits.
#include "editorfixture.h"
#include "waitcost.h"

#include "platform/dispatch.h"
#include "platform/runloop.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace Pelmora::EditorTests {
namespace {

using namespace Steinberg;
using namespace platform;

// A background thread's run loop returns from each turn at once; the wait
// must sleep out its slices rather than spin, and still end as soon as the
// unit has answered.
TEST_F (EditorTest, TwoSecondWaitOnAHostThreadCostsLittleCpuTime)
{
    constexpr double kUnitAnswersAfter = 2.0;
    loadFakeUnit (ViewAnswer::Never);
    auto editor = makeEditor (20000);
    std::atomic<bool> attached {false};
    TestSupport::WaitCost cost;
    std::thread host ([&] {
        cost = TestSupport::measureWait ([&] {
            EXPECT_EQ (editor->attached (contentView (), kPlatformTypeNSView), kResultOk);
        });
        attached = true;
    });
    turnMainRunLoop (kUnitAnswersAfter);
    EXPECT_FALSE (attached);
    unit ().answerKeptViewHandlers ();
    EXPECT_TRUE (turnMainRunLoopUntil ([&] { return attached.load (); }, 5.0));
    host.join ();

    EXPECT_NE (lastView (), nullptr);
    EXPECT_EQ (lastView ()->superview (), contentView ());
    EXPECT_LT (cost.wallSeconds, kUnitAnswersAfter + 0.05) << "the wait did not end when the unit answered";
    EXPECT_LT (cost.cpuSeconds, TestSupport::kMostCpuShareOfASleepingWait * cost.wallSeconds)
        << "the wait spun: " << cost.cpuSeconds << " s of CPU time in " << cost.wallSeconds << " s";
    settleMainQueue ();
    EXPECT_EQ (remove (*editor), kResultOk);
}

// dispatch_sync to the main queue from the main thread stops the process;
// the rule runs the work directly there, also from inside main-queue work.
TEST (EditorMainThreadRule, RunsDirectlyOnTheMainThreadAndThroughTheMainQueueElsewhere)
{
    bool ranOnMain = false;
    runOnMainThread ([&] { ranOnMain = NSThread::isMainThread (); });
    EXPECT_TRUE (ranOnMain);

    bool ranInsideMainQueueWork = false;
    dispatch_async (dispatch_get_main_queue (),
                    [&] { runOnMainThread ([&] { ranInsideMainQueueWork = NSThread::isMainThread (); }); });
    EXPECT_TRUE (turnMainRunLoopUntil ([&] { return ranInsideMainQueueWork; }, 2.0));

    std::atomic<bool> ranFromOtherThread {false};
    std::atomic<bool> returned {false};
    std::thread other ([&] {
        runOnMainThread ([&] { ranFromOtherThread = NSThread::isMainThread (); });
        returned = true;
    });
    EXPECT_TRUE (turnMainRunLoopUntil ([&] { return returned.load (); }, 2.0));
    other.join ();
    EXPECT_TRUE (ranFromOtherThread);
}

// While attached waits on the main thread, work that other components
// posted to the main queue runs first (here: the host's timer resizing the
// editor and asking its size). The attaching editor must come out of it
// whole: the unit's view embedded once, sized to the host's latest
// rectangle, not to the one the editor had when the request went out.
TEST_F (EditorTest, MainQueueWorkOfOthersDuringAttachedLeavesTheEditorWhole)
{
    loadFakeUnit (ViewAnswer::LaterThroughMainQueue);
    auto editor = makeEditor ();
    bool othersRan = false;
    dispatch_async (dispatch_get_main_queue (), [&] {
        ViewRect size;
        EXPECT_EQ (editor->getSize (&size), kResultOk);
        ViewRect newSize (0, 0, 640, 420);
        EXPECT_EQ (editor->onSize (&newSize), kResultOk);
        othersRan = true;
    });
    EXPECT_EQ (editor->attached (contentView (), kPlatformTypeNSView), kResultOk);
    EXPECT_TRUE (othersRan) << "main-queue work did not run during the wait";
    settleMainQueue ();

    NSView* unitView = lastView ();
    ASSERT_NE (unitView, nullptr);
    EXPECT_TRUE (onlySubviewIs (contentView (), unitView));
    EXPECT_TRUE (frameIs (unitView, editorRectAsFrame (640, 420)));
    ViewRect size;
    EXPECT_EQ (editor->getSize (&size), kResultOk);
    EXPECT_EQ (size.getWidth (), 640);
    EXPECT_EQ (remove (*editor), kResultOk);
    EXPECT_FALSE (hasSubviews (contentView ()));
}

// The host removing the editor from main-queue work that runs while
// attached waits: before the unit answers (the late view must stay out) or
// just after the view went in (it must come out again). Either way attached
// returns at once, the parent ends up empty, and the editor attaches anew
// as usual.
TEST_F (EditorTest, RemovedWhileAttachedWaitsLeavesTheParentEmpty)
{
    for (const bool answerFirst : {false, true})
    {
        SCOPED_TRACE (answerFirst ? "removed after the view went in" : "removed before the unit answered");
        loadFakeUnit (ViewAnswer::Never);
        auto editor = makeEditor (20000);
        dispatch_async (dispatch_get_main_queue (), [&] {
            if (answerFirst)
                unit ().answerKeptViewHandlers ();
            EXPECT_EQ (editor->removed (), kResultOk);
            if (!answerFirst)
                unit ().answerKeptViewHandlers ();
        });
        const auto start = std::chrono::steady_clock::now ();
        EXPECT_EQ (editor->attached (contentView (), kPlatformTypeNSView), kResultOk);
        EXPECT_LT (std::chrono::steady_clock::now () - start, std::chrono::seconds (2));
        settleMainQueue ();
        EXPECT_FALSE (hasSubviews (contentView ()));
        EXPECT_EQ (editor->removed (), kResultOk);

        unit ().setViewAnswer (ViewAnswer::AtOnce);
        EXPECT_EQ (editor->attached (contentView (), kPlatformTypeNSView), kResultOk);
        settleMainQueue ();
        EXPECT_TRUE (onlySubviewIs (contentView (), lastView ()));
        EXPECT_EQ (editor->removed (), kResultOk);
        EXPECT_FALSE (hasSubviews (contentView ()));
    }
}

// A host whose UI thread is not the main thread and whose main thread never
// turns its run loop (here it only waits for the host thread): the editor's
// work for the main thread can never run. attached refuses within its
// bounded wait instead of hanging the host, the work it posted stays undone
// once the main thread does turn, and a later attach where the main thread
// serves embeds as usual.
TEST_F (EditorTest, AttachedFromAHostThreadRefusesWhenTheMainThreadNeverServes)
{
    loadFakeUnit (ViewAnswer::AtOnce);
    auto editor = makeEditor (kShortViewRequestTimeoutMs);
    tresult result = kResultOk;
    double seconds = 0;
    std::thread host ([&] {
        const auto start = std::chrono::steady_clock::now ();
        result = editor->attached (contentView (), kPlatformTypeNSView);
        seconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
    });
    host.join ();
    EXPECT_EQ (result, kResultFalse);
    EXPECT_GE (seconds, kShortViewRequestTimeoutMs / 1000.0);
    EXPECT_LT (seconds, kShortViewRequestTimeoutMs / 1000.0 + 1.0);

    settleMainQueue ();
    EXPECT_EQ (unit ().deliveredControllers ().size (), 0u) << "the abandoned request still ran";
    EXPECT_FALSE (hasSubviews (contentView ()));
    EXPECT_EQ (editor->removed (), kResultOk);

    EXPECT_EQ (editor->attached (contentView (), kPlatformTypeNSView), kResultOk);
    settleMainQueue ();
    EXPECT_TRUE (onlySubviewIs (contentView (), lastView ()));
    EXPECT_EQ (remove (*editor), kResultOk);
}

} // namespace
} // namespace Pelmora::EditorTests
