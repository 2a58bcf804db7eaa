// What the editor does when the host or the unit strays from the plain
// attach-resize-remove order: a second attach, destruction while embedded,
// late answers that outlive the editor's interest, and answers delivered off
// the main thread.
#include "editorfixture.h"

#include "platform/audiocomponent.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace Pelmora::EditorTests {
namespace {

using namespace Steinberg;
using namespace platform;

using EditorLifetimeTest = EditorOnHostThreadTest;

// A unit that hands out one and the same controller for every request.
class SameControllerUnit final : public FakeUnits::FakeUnit
{
public:
    // The base gets an empty config and a probe of its own, so the fixture's unit () and lastView
    // () do not see this unit. Tests read the registration below instead.
    explicit SameControllerUnit (std::shared_ptr<std::atomic<int>> requests)
    : FakeUnit ({}, std::make_shared<FakeUnits::FakeUnitProbe> ()), requestCount (std::move (requests))
    {
    }

    // Replaces the fake's configurable answers: the handler is called before the request returns,
    // with the same pointer every time.
    void requestViewControllerWithCompletionHandler (AUViewControllerCompletionHandler handler) override
    {
        ++*requestCount;
        handler (controller.get ());
    }

    // Created once per unit. Its 320 x 240 differs from the editor's 800 x 700, so a view that was
    // never sized would be noticed.
    const StrongRef<NSViewController> controller {
        NSViewController::initWithView (NSView::initWithFrame (CGRectMake (0, 0, 320, 240)), {320, 240})};

private:
    std::shared_ptr<std::atomic<int>> requestCount;
};

// Registers a factory for the plug-in's component for as long as the object lives, so that
// loadRegisteredUnit picks up a SameControllerUnit. The factory captures this, so the object must
// stay where it was built. The counter is shared because hostedUnit, a fixture member, can keep
// the unit alive after this local object is gone.
class SameControllerUnitRegistration
{
public:
    SameControllerUnitRegistration ()
    {
        token = AudioComponentRegistry::shared ().registerComponent (
            FakeUnits::kPelmoraComponent, "same controller", FakeUnits::kVersion1_2_0,
            [this] (const AudioComponentDescription&, StrongRef<NSError>*) -> StrongRef<AUAudioUnit> {
                auto unit = makeObject<SameControllerUnit> (requestCount);
                // Keeps a typed reference for view (), which may be called only after a unit has
                // been loaded.
                made = unit;
                return unit;
            });
    }
    ~SameControllerUnitRegistration () { AudioComponentRegistry::shared ().unregisterComponent (token); }

    int requests () const { return requestCount->load (); }
    NSView* view () const { return made->controller->view (); }

private:
    int token;
    std::shared_ptr<std::atomic<int>> requestCount {std::make_shared<std::atomic<int>> (0)};
    StrongRef<SameControllerUnit> made;
};

TEST_P (EditorLifetimeTest, ASecondAttachedTakesTheEarlierViewOutFirst)
{
    loadFakeUnit ();
    auto editor = makeEditor ();
    ASSERT_EQ (attach (*editor, contentView ()), kResultOk);
    // There is no remove in between: the editor itself has to take out the first view.
    ASSERT_EQ (attach (*editor, contentView ()), kResultOk);
    settleMainQueue ();

    const auto controllers = unit ().deliveredControllers ();
    ASSERT_EQ (controllers.size (), 2u);
    EXPECT_EQ (controllers[0]->view ()->superview (), nullptr);
    EXPECT_TRUE (onlySubviewIs (contentView (), controllers[1]->view ()));

    EXPECT_EQ (remove (*editor), kResultOk);
    EXPECT_FALSE (hasSubviews (contentView ()));
}

TEST_P (EditorLifetimeTest, ASecondAttachedToAnotherParentEmptiesTheFirst)
{
    loadFakeUnit ();
    // Declared before the editor and so destroyed after it: the parent still exists when the
    // editor goes, even if an ASSERT ends the test early.
    auto otherParent = NSView::initWithFrame (CGRectMake (0, 0, 900, 600));
    auto editor = makeEditor ();
    ASSERT_EQ (attach (*editor, contentView ()), kResultOk);
    ASSERT_EQ (attach (*editor, otherParent.get ()), kResultOk);
    settleMainQueue ();

    EXPECT_FALSE (hasSubviews (contentView ()));
    EXPECT_TRUE (onlySubviewIs (otherParent.get (), lastView ()));
    EXPECT_EQ (remove (*editor), kResultOk);
    EXPECT_FALSE (hasSubviews (otherParent.get ()));
}

TEST_P (EditorLifetimeTest, ASecondAttachedThatGetsTheSameViewKeepsItEmbeddedOnce)
{
    SameControllerUnitRegistration sameController;
    loadRegisteredUnit ();
    auto editor = makeEditor ();
    ASSERT_EQ (attach (*editor, contentView ()), kResultOk);
    // Both requests yield one and the same view, so order matters: taking out the earlier view
    // after embedding the new one would leave the parent empty.
    ASSERT_EQ (attach (*editor, contentView ()), kResultOk);
    settleMainQueue ();

    // Two requests show that the second attach asked the unit again instead of reusing the view it
    // had.
    EXPECT_EQ (sameController.requests (), 2);
    NSView* unitView = sameController.view ();
    EXPECT_TRUE (onlySubviewIs (contentView (), unitView));
    EXPECT_TRUE (frameIs (unitView, editorRectAsFrame (800, 700)));
    EXPECT_EQ (remove (*editor), kResultOk);
    EXPECT_FALSE (hasSubviews (contentView ()));
}

TEST_P (EditorLifetimeTest, DestroyingAnEmbeddedEditorTakesTheViewOutOfItsParent)
{
    loadFakeUnit ();
    auto editor = makeEditor ();
    NSView* unitView = attachAndSettle (*editor, contentView ());
    ASSERT_NE (unitView, nullptr);
    const int32_t embeddedCount = unitView->retainCount ();

    // removed is not called first. Destruction alone has to give up both references, the parent's
    // and the editor's, just as removed does.
    destroy (editor);
    EXPECT_FALSE (hasSubviews (contentView ()));
    EXPECT_EQ (unitView->superview (), nullptr);
    EXPECT_EQ (unitView->retainCount (), embeddedCount - 2);
}

TEST_P (EditorLifetimeTest, ALateAnswerAfterTheLimitIsNotEmbedded)
{
    loadFakeUnit (ViewAnswer::Never);
    auto editor = makeEditor ();
    // Returns after the 300 ms limit with nothing embedded, while the fake keeps the handler for
    // later.
    ASSERT_EQ (attach (*editor, contentView ()), kResultOk);
    ASSERT_FALSE (hasSubviews (contentView ()));

    unit ().answerKeptViewHandlers ();
    settleMainQueue ();
    EXPECT_FALSE (hasSubviews (contentView ()));
    // Not null although the attach came back empty: the late answer counts as delivered by the
    // fake, even though the editor ignores it.
    NSView* lateView = lastView ();
    EXPECT_EQ (lateView->superview (), nullptr);
    // Only its controller holds it: nothing else kept the late view.
    EXPECT_EQ (lateView->retainCount (), 1);

    // The editor carries on: the next attach embeds the next answer.
    unit ().setViewAnswer (ViewAnswer::AtOnce);
    // The abandoned request must not block a new one. The embedding is checked without settling,
    // since it is done when attached returns.
    ASSERT_EQ (attach (*editor, contentView ()), kResultOk);
    EXPECT_TRUE (onlySubviewIs (contentView (), lastView ()));
    EXPECT_EQ (remove (*editor), kResultOk);
}

TEST_P (EditorLifetimeTest, ALateAnswerFromAnotherThreadAfterTheLimitIsNotEmbedded)
{
    loadFakeUnit (ViewAnswer::Never);
    auto editor = makeEditor ();
    ASSERT_EQ (attach (*editor, contentView ()), kResultOk);

    std::thread unitThread ([this] () { unit ().answerKeptViewHandlers (); });
    // Joined before settling, so anything the late answer posted is already in the main queue when
    // it is turned.
    unitThread.join ();
    settleMainQueue ();
    EXPECT_FALSE (hasSubviews (contentView ()));
    EXPECT_EQ (lastView ()->superview (), nullptr);
}

TEST_P (EditorLifetimeTest, ALateAnswerAfterTheEditorIsGoneIsHarmless)
{
    loadFakeUnit (ViewAnswer::Never);
    auto editor = makeEditor ();
    ASSERT_EQ (attach (*editor, contentView ()), kResultOk);
    // The fake still keeps the completion handler, which now outlives the editor. Answering it
    // must therefore not reach into the destroyed object.
    destroy (editor);

    unit ().answerKeptViewHandlers ();
    settleMainQueue ();
    EXPECT_FALSE (hasSubviews (contentView ()));
    EXPECT_EQ (lastView ()->superview (), nullptr);
}

TEST_P (EditorLifetimeTest, AnUnansweredRequestDroppedAfterTheEditorIsGoneIsHarmless)
{
    loadFakeUnit (ViewAnswer::Never);
    auto editor = makeEditor ();
    ASSERT_EQ (attach (*editor, contentView ()), kResultOk);
    destroy (editor);
    // The handlers are destroyed without being called, so releasing what they hold must also work
    // with the editor gone.
    unit ().dropKeptViewHandlers ();
    settleMainQueue ();
    EXPECT_FALSE (hasSubviews (contentView ()));
}

PELMORA_INSTANTIATE_ON_HOST_THREADS (EditorLifetimeTest);

//--- An answer on the unit's own thread ------------------------------------

using EditorOffMainAnswerTest = EditorTest;

// Not parameterized, because the test runs its own host thread. The fixture's attach would return
// only once the call was over, and the main thread has to act while attached is still waiting.
TEST_F (EditorOffMainAnswerTest, TheEmbeddingWaitsForTheMainThread)
{
    loadFakeUnit (ViewAnswer::Never);
    // The short default of 300 ms could run out between the steps below and end the wait before
    // the unit answers.
    auto editor = makeEditor (kViewRequestTimeoutMs);

    std::atomic<bool> attachedReturned {false};
    tresult result = kInternalError;
    std::thread host ([&] () {
        result = editor->attached (contentView (), kPlatformTypeNSView);
        // Stored after result is written, so seeing true means attached has returned.
        attachedReturned.store (true, std::memory_order_release);
    });

    // The request reaches the unit through the main thread.
    ASSERT_TRUE (turnMainRunLoopUntil ([this] () { return unit ().viewRequestCount () == 1; }, 5.0));

    // While the main thread does not turn its run loop, the unit answers on
    // a thread of its own: nothing may be embedded there.
    std::thread unitThread ([this] () { unit ().answerKeptViewHandlers (); });
    // The main thread blocks here without turning its run loop. Afterwards the answer has been
    // fully delivered, but its embedding cannot have run yet.
    unitThread.join ();
    EXPECT_FALSE (hasSubviews (contentView ()));
    EXPECT_FALSE (attachedReturned.load (std::memory_order_acquire));

    // Once the main thread turns, the embedding runs and attached returns.
    EXPECT_TRUE (turnMainRunLoopUntil ([&] () { return attachedReturned.load (std::memory_order_acquire); }, 5.0));
    // The join also makes the host thread's write to result visible before it is read.
    host.join ();
    EXPECT_EQ (result, kResultOk);
    EXPECT_TRUE (onlySubviewIs (contentView (), lastView ()));
    EXPECT_EQ (editor->removed (), kResultOk);
}

} // namespace
} // namespace Pelmora::EditorTests
