/*
 * Sets up an editor on a hosted unit backed by a fake, and drives it as a host would. A test first
 * calls loadFakeUnit, which fills the registration and hostedUnit that the other helpers read.
 * Editors from makeEditor then get their calls through runAsHost on hostThread. Work they post to
 * the main queue runs in settleMainQueue, after which the free functions inspect the resulting
 * view tree.
 */
#include "editorfixture.h"

#include <sstream>

namespace Pelmora::EditorTests {

using namespace Steinberg;
using namespace platform;

EditorTest::EditorTest () : window (NSWindow::initWithFrame (kHostWindowFrame)) {}

void EditorTest::loadFakeUnit (ViewAnswer answer)
{
    FakeUnits::FakeUnitConfig config;
    config.viewAnswer = answer;
    // Registration has to precede loading, which finds the unit by its component description.
    registration = std::make_unique<FakeUnits::FakeUnitRegistration> (config);
    loadRegisteredUnit ();
}

void EditorTest::loadRegisteredUnit ()
{
    const auto& description = FakeUnits::kPelmoraComponent;
    const LoadResult load = hostedUnit.loadUnit (description.componentType, description.componentSubType,
                                                 description.componentManufacturer, 5000);
    // A failed ASSERT leaves only this function; the calling test carries on.
    ASSERT_TRUE (load.loaded ()) << load.message;
}

FakeUnits::FakeUnit& EditorTest::unit () const
{
    // Requires a successful loadFakeUnit: after loadRegisteredUnit alone, registration is null.
    return *registration->probe ().lastUnit ();
}

NSView* EditorTest::lastView () const
{
    const auto controllers = unit ().deliveredControllers ();
    return controllers.empty () ? nullptr : controllers.back ()->view ();
}

CGRect EditorTest::unsizedViewFrame () const
{
    const CGSize size = registration->config ().preferredContentSize;
    return CGRectMake (0, 0, size.width, size.height);
}

IPtr<AUv3VST3EditorView> EditorTest::makeEditor (int32_t viewRequestTimeoutMs)
{
    return owned (new AUv3VST3EditorView (&hostedUnit, viewRequestTimeoutMs));
}

tresult EditorTest::attach (AUv3VST3EditorView& editor, NSView* parent)
{
    // Starts as an error, so a call that never ran cannot pass for kResultOk.
    tresult result = kInternalError;
    runAsHost (hostThread, [&] () { result = editor.attached (parent, kPlatformTypeNSView); });
    return result;
}

tresult EditorTest::remove (AUv3VST3EditorView& editor)
{
    tresult result = kInternalError;
    runAsHost (hostThread, [&] () { result = editor.removed (); });
    return result;
}

tresult EditorTest::resize (AUv3VST3EditorView& editor, ViewRect* newSize)
{
    tresult result = kInternalError;
    runAsHost (hostThread, [&] () { result = editor.onSize (newSize); });
    return result;
}

NSView* EditorTest::attachAndSettle (AUv3VST3EditorView& editor, NSView* parent)
{
    EXPECT_EQ (attach (editor, parent), kResultOk);
    settleMainQueue ();
    return lastView ();
}

void EditorTest::destroy (IPtr<AUv3VST3EditorView>& editor)
{
    // If this is the last reference, the editor's destructor runs on hostThread too.
    runAsHost (hostThread, [&] () { editor = nullptr; });
}

StrongRef<NSView> EditorTest::makeWindowFillingParent () const
{
    auto parent = NSView::initWithFrame (CGRectMake (0, 0, kHostWindowFrame.size.width, kHostWindowFrame.size.height));
    contentView ()->addSubview (parent.get ());
    return parent;
}

void settleMainQueue ()
{
    // A fixed span, not a condition: work another thread posts later is not covered.
    constexpr double kSettleSeconds = 0.02;
    turnMainRunLoop (kSettleSeconds);
}

std::string hostThreadParamName (const ::testing::TestParamInfo<HostThread>& info)
{
    return hostThreadName (info.param);
}

namespace {

std::string describe (const CGRect& r)
{
    std::ostringstream text;
    text << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << " x " << r.size.height << ")";
    return text.str ();
}

} // namespace

::testing::AssertionResult frameIs (const NSView* view, const CGRect& expected)
{
    if (!view)
        return ::testing::AssertionFailure () << "no view";
    const CGRect actual = view->frame ();
    if (actual == expected)
        return ::testing::AssertionSuccess ();
    return ::testing::AssertionFailure () << "frame " << describe (actual) << ", expected " << describe (expected);
}

CGRect editorRectAsFrame (int32 width, int32 height)
{
    return CGRectMake (0, 0, width, height);
}

bool hasSubviews (const NSView* parent)
{
    return !parent->subviews ().empty ();
}

bool onlySubviewIs (const NSView* parent, const NSView* view)
{
    const auto subviews = parent->subviews ();
    // The link is checked from both ends. The view is dereferenced only once found in the list, so
    // a null view yields false.
    return subviews.size () == 1 && subviews.front ().get () == view && view->superview () == parent;
}

} // namespace Pelmora::EditorTests
