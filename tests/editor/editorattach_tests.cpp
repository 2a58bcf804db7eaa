// Attaching and removing: the view request and its wait, the embedding of
// the unit's view in the host's parent, and taking it out again.
#include "editorfixture.h"

#include <chrono>
#include <thread>
#include <tuple>

namespace Pelmora::EditorTests {
namespace {

using namespace Steinberg;
using namespace platform;
using Clock = std::chrono::steady_clock;

// Less than one 0.1 s slice of the wait: the call did not wait at all.
constexpr auto kPromptly = std::chrono::milliseconds (80);
// The wait ends within a slice of its limit; this leaves room for slow
// (sanitized) builds.
constexpr auto kTimeoutSlack = std::chrono::milliseconds (1000);

using EditorAttachTest = EditorOnHostThreadTest;

// hostedUnit exists here but holds no unit, because loadFakeUnit is not called. The 80 ms bound
// lies well under the 300 ms limit makeEditor sets, so passing it means the wait was skipped, not
// that it ran out.
TEST_P (EditorAttachTest, WithoutALoadedUnitAttachedReturnsAtOnceAndEmpty)
{
    auto editor = makeEditor ();
    const auto start = Clock::now ();
    EXPECT_EQ (attach (*editor, contentView ()), kResultOk);
    EXPECT_LT (Clock::now () - start, kPromptly);

    // With nothing embedded the editor still reports its own initial size, and removed still
    // succeeds.
    EXPECT_FALSE (hasSubviews (contentView ()));
    ViewRect size;
    editor->getSize (&size);
    EXPECT_EQ (size.getWidth (), 800);
    EXPECT_EQ (size.getHeight (), 700);
    EXPECT_EQ (remove (*editor), kResultOk);
    EXPECT_FALSE (hasSubviews (contentView ()));
}

TEST_P (EditorAttachTest, WithoutAHostedUnitAttachedReturnsAtOnceAndEmpty)
{
    // Built directly because makeEditor passes the address of hostedUnit; here the pointer itself
    // is null, as opposed to a HostedUnit without a unit.
    auto editor = owned (new AUv3VST3EditorView (nullptr, kShortViewRequestTimeoutMs));
    const auto start = Clock::now ();
    EXPECT_EQ (attach (*editor, contentView ()), kResultOk);
    EXPECT_LT (Clock::now () - start, kPromptly);
    EXPECT_FALSE (hasSubviews (contentView ()));
    EXPECT_EQ (remove (*editor), kResultOk);
}

TEST_P (EditorAttachTest, AnswersWithoutAViewLeaveTheEditorEmpty)
{
    loadFakeUnit ();
    for (auto answer : {ViewAnswer::NoController, ViewAnswer::ControllerWithoutView})
    {
        SCOPED_TRACE (answer == ViewAnswer::NoController ? "no controller" : "controller without a view");
        // The same fake serves both passes and only its answer changes, while each pass gets a new
        // editor.
        unit ().setViewAnswer (answer);
        auto editor = makeEditor ();
        const auto start = Clock::now ();
        EXPECT_EQ (attach (*editor, contentView ()), kResultOk);
        EXPECT_LT (Clock::now () - start, kPromptly);
        // Runs whatever the attach posted to the main queue, so a view embedded late would be
        // caught by the next check as well.
        settleMainQueue ();
        EXPECT_FALSE (hasSubviews (contentView ()));
        EXPECT_EQ (remove (*editor), kResultOk);
    }
    // One request per pass, added up on the shared fake: 1 + 1 = 2.
    EXPECT_EQ (unit ().viewRequestCount (), 2);
}

TEST_P (EditorAttachTest, AUnitThatNeverAnswersLeavesTheEditorEmptyAfterTheLimit)
{
    loadFakeUnit (ViewAnswer::Never);
    auto editor = makeEditor (kShortViewRequestTimeoutMs);

    const auto start = Clock::now ();
    EXPECT_EQ (attach (*editor, contentView ()), kResultOk);
    const auto waited = Clock::now () - start;
    // With the 300 ms limit the call has to take at least 300 ms and less than 1300 ms. The lower
    // bound shows that the limit was waited out, the upper one that the editor then gave up.
    EXPECT_GE (waited, std::chrono::milliseconds (kShortViewRequestTimeoutMs));
    EXPECT_LT (waited, std::chrono::milliseconds (kShortViewRequestTimeoutMs) + kTimeoutSlack);

    // Running out of time must not make the editor ask a second time.
    EXPECT_EQ (unit ().viewRequestCount (), 1);
    EXPECT_FALSE (hasSubviews (contentView ()));
    ViewRect size;
    editor->getSize (&size);
    EXPECT_EQ (size.getWidth (), 800);
    EXPECT_EQ (remove (*editor), kResultOk);
}

// The default limit waits well beyond the short one: a view that arrives
// after three times the short limit is still embedded.
TEST_P (EditorAttachTest, TheDefaultLimitWaitsForASlowUnit)
{
    loadFakeUnit (ViewAnswer::Never);
    auto editor = owned (new AUv3VST3EditorView (&hostedUnit));
    // The thread has to start before the attach, which blocks until an answer arrives. It answers
    // after 3 * 300 = 900 ms, so an editor using the short limit would have given up by then.
    std::thread lateAnswer ([this] {
        std::this_thread::sleep_for (std::chrono::milliseconds (3 * kShortViewRequestTimeoutMs));
        unit ().answerKeptViewHandlers ();
    });
    EXPECT_EQ (attach (*editor, contentView ()), kResultOk);
    // The attach check above is an EXPECT so that this join is reached even when it fails: leaving
    // the test with the thread still joinable would terminate the process.
    lateAnswer.join ();
    settleMainQueue ();
    EXPECT_TRUE (onlySubviewIs (contentView (), lastView ()));
    EXPECT_EQ (remove (*editor), kResultOk);
}

TEST_P (EditorAttachTest, RemovedTakesTheViewOutOnceAndThenDoesNothing)
{
    loadFakeUnit ();
    auto editor = makeEditor ();
    NSView* unitView = attachAndSettle (*editor, contentView ());
    ASSERT_NE (unitView, nullptr);
    ASSERT_TRUE (onlySubviewIs (contentView (), unitView));
    // The parent's and the editor's references.
    const int32_t embeddedCount = unitView->retainCount ();

    // The raw pointer stays usable after this call, since the fake's controller still holds the
    // view.
    EXPECT_EQ (remove (*editor), kResultOk);
    EXPECT_FALSE (hasSubviews (contentView ()));
    EXPECT_EQ (unitView->superview (), nullptr);
    EXPECT_EQ (unitView->retainCount (), embeddedCount - 2);

    // The second removed has no view left to take out. The unchanged count shows that no reference
    // is released twice.
    EXPECT_EQ (remove (*editor), kResultOk);
    EXPECT_FALSE (hasSubviews (contentView ()));
    EXPECT_EQ (unitView->retainCount (), embeddedCount - 2);
    EXPECT_EQ (unit ().viewRequestCount (), 1);
}

TEST_P (EditorAttachTest, ANullParentKeepsTheViewOutOfSightWithAZeroFrame)
{
    loadFakeUnit ();
    auto editor = makeEditor ();
    // A null parent is not refused: the view is still requested and held, and attached still
    // reports kResultOk.
    EXPECT_EQ (attach (*editor, nullptr), kResultOk);
    settleMainQueue ();
    NSView* unitView = lastView ();
    ASSERT_NE (unitView, nullptr);
    EXPECT_EQ (unitView->superview (), nullptr);
    EXPECT_FALSE (hasSubviews (contentView ()));
    EXPECT_TRUE (frameIs (unitView, CGRect {}));

    // The editor still holds the view, and lets go of it on removed.
    const int32_t heldCount = unitView->retainCount ();
    EXPECT_EQ (remove (*editor), kResultOk);
    // Down by one, where the embedded case drops by two, because no parent held a reference here.
    EXPECT_EQ (unitView->retainCount (), heldCount - 1);
}

TEST_P (EditorAttachTest, EveryAttachRequestsAgainAndTheUnitKeepsTheSecondController)
{
    loadFakeUnit ();
    auto editor = makeEditor ();
    ASSERT_EQ (attach (*editor, contentView ()), kResultOk);
    ASSERT_EQ (remove (*editor), kResultOk);
    ASSERT_EQ (attach (*editor, contentView ()), kResultOk);
    settleMainQueue ();

    // The copy keeps both controllers reachable in order of delivery, index 0 for the first attach
    // and 1 for the second.
    const auto controllers = unit ().deliveredControllers ();
    ASSERT_EQ (controllers.size (), 2u);
    EXPECT_TRUE (onlySubviewIs (contentView (), controllers[1]->view ()));
    EXPECT_EQ (controllers[0]->view ()->superview (), nullptr);
    // Beside the fake's (and the local copy's) references, the hosted unit
    // holds the second controller only.
    EXPECT_EQ (controllers[0]->retainCount (), 2);
    // Three is the fake, the local copy and the hosted unit. The first controller is down to two
    // because the second delivery replaced it in the hosted unit.
    EXPECT_EQ (controllers[1]->retainCount (), 3);
    EXPECT_EQ (remove (*editor), kResultOk);
}

PELMORA_INSTANTIATE_ON_HOST_THREADS (EditorAttachTest);

//--- How the unit answers --------------------------------------------------

class EditorEmbeddingTest : public EditorTest,
                            public ::testing::WithParamInterface<std::tuple<HostThread, ViewAnswer>>
{
protected:
    // The parameter is a tuple here, so EditorOnHostThreadTest cannot be the base; its choice of
    // the host thread is repeated with the first element.
    EditorEmbeddingTest () { hostThread = std::get<0> (GetParam ()); }
};

// The result becomes part of a test name, so it may hold only letters, digits and underscores and
// must differ for each answer listed in the instantiation. Two answers that both fell to the
// default would give duplicate names.
const char* answerName (ViewAnswer answer)
{
    switch (answer)
    {
        case ViewAnswer::AtOnce: return "AtOnce";
        case ViewAnswer::LaterThroughMainQueue: return "LaterThroughMainQueue";
        case ViewAnswer::OnOtherThread: return "OnOtherThread";
        case ViewAnswer::Twice: return "Twice";
        default: return "Other";
    }
}

TEST_P (EditorEmbeddingTest, AttachedReturnsWithTheUnitViewEmbeddedThenSizedToTheEditor)
{
    loadFakeUnit (std::get<1> (GetParam ()));
    auto editor = makeEditor ();
    ASSERT_EQ (attach (*editor, contentView ()), kResultOk);

    // The embedding step has run by the time attached returns.
    NSView* unitView = lastView ();
    ASSERT_NE (unitView, nullptr);
    // Exactly one subview is required, so a unit that answers twice must not get a second view
    // embedded.
    EXPECT_TRUE (onlySubviewIs (contentView (), unitView));

    settleMainQueue ();
    // Sizing is a separate step posted to the main queue, so the frame is compared only after the
    // queue has settled.
    EXPECT_TRUE (frameIs (unitView, editorRectAsFrame (800, 700)));
    EXPECT_EQ (remove (*editor), kResultOk);
    EXPECT_FALSE (hasSubviews (contentView ()));
}

// Two host threads times four answers give eight runs of the test, each named by thread and
// answer.
INSTANTIATE_TEST_SUITE_P (Answers, EditorEmbeddingTest,
                          ::testing::Combine (::testing::Values (HostThread::Main, HostThread::Other),
                                              ::testing::Values (ViewAnswer::AtOnce, ViewAnswer::LaterThroughMainQueue,
                                                                 ViewAnswer::OnOtherThread, ViewAnswer::Twice)),
                          [] (const ::testing::TestParamInfo<std::tuple<HostThread, ViewAnswer>>& paramInfo) {
                              return std::string (hostThreadName (std::get<0> (paramInfo.param))) + "_" +
                                     answerName (std::get<1> (paramInfo.param));
                          });

} // namespace
} // namespace Pelmora::EditorTests
