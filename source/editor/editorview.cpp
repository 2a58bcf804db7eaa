#include "editor/editorview.h"

#include "common/hostmisbehaviour.h"
#include "editor/unitviewplacement.h"
#include "hostedunit/hostedunit.h"
#include "platform/hostrunloop.h"
#include "platform/runloop.h"

#include <cstdio>
#include <cstring>

namespace Pelmora {

using namespace Steinberg;
using platform::NSView;
using platform::StrongRef;

namespace {

constexpr const char* kNullPlatformTypeText = "(null)";
// Besides a parent view ("NSView"), the window of the host's window system
// where that is X11.
#if defined(__linux__)
constexpr bool kEditorEmbedsX11Windows = true;
#else
constexpr bool kEditorEmbedsX11Windows = false;
#endif

bool isX11WindowType (FIDString type)
{
    return kEditorEmbedsX11Windows && type && std::strcmp (type, kPlatformTypeX11EmbedWindowID) == 0;
}
const ViewRect kEditorInitialRect {0, 0, kEditorInitialWidth, kEditorInitialHeight};

} // namespace

AUv3VST3EditorView::AUv3VST3EditorView (HostedUnit* unit, int32_t requestTimeoutMs, Steinberg::FUnknown* processor)
: CPluginView (&kEditorInitialRect), owner (processor), hostedUnit (unit), viewRequestTimeoutMs (requestTimeoutMs)
{
}

AUv3VST3EditorView::~AUv3VST3EditorView ()
{
    withdrawUnitView ();
    releaseNativeParent ();
}

void AUv3VST3EditorView::attachedToParent ()
{
    // An attach without a removed before it: the earlier view goes first,
    // so that the parent never shows two of them.
    withdrawUnitView ();

    if (!hostedUnit)
        return;

    const uint32_t removalsBefore = removals;
    auto parent = StrongRef<NSView>::retain (static_cast<NSView*> (systemWindow));
    auto pending = std::make_shared<UnitViewEmbedding> (rect);
    const ViewCompletion completion = makeEmbeddingCompletion (pending, std::move (parent));
    if (!runOnMainThread ([&] () { hostedUnit->requestViewController (completion); }, viewRequestTimeoutMs))
    {
        attachRefused = true;
        return;
    }

    // Kept during the wait, so that an onSize that the host makes meanwhile
    // (from main-queue work that runs while this thread turns its run loop)
    // reaches the sizing the embedding step posts.
    embedding = pending;
    if (pending->wait (viewRequestTimeoutMs))
        unitView = pending->takeUnitView ();
    if (!unitView)
    {
        embedding.reset ();
        return;
    }
    // Removed by the host while this waited, after the view had gone in:
    // it comes out again, as removed would have taken it out.
    if (removals != removalsBefore)
        withdrawUnitView ();
}

void AUv3VST3EditorView::removedFromParent ()
{
    ++removals;
    withdrawUnitView ();
    releaseNativeParent ();
}

void AUv3VST3EditorView::releaseNativeParent ()
{
    if (nativeParent)
        runOnMainThread ([this] () { nativeParent.reset (); }, viewRequestTimeoutMs);
    if (hostRunLoop)
    {
        // Once more, so that the unit view's last redraw and the posted
        // sizing do not wait for the next view to be attached.
        if (platform::NSThread::isMainThread ())
            platform::handleMainThreadEvents ();
        hostRunLoop->disconnect ();
        hostRunLoop = nullptr;
    }
    if (servesMainThread)
    {
        platform::resignMainThread ();
        servesMainThread = false;
    }
}

void AUv3VST3EditorView::withdrawUnitView ()
{
    if (!unitView)
    {
        // While attached still waits: a view that arrives later stays out.
        if (embedding)
            embedding->abandon ();
        return;
    }
    runOnMainThread (
        [this] () {
            if (embedding)
                embedding->withdraw ();
            unitView->removeFromSuperview ();
            unitView.reset ();
            embedding.reset ();
        },
        viewRequestTimeoutMs);
}

bool AUv3VST3EditorView::supportsPlatformType (FIDString type)
{
    return (type && std::strcmp (type, kPlatformTypeNSView) == 0) || isX11WindowType (type);
}

tresult PLUGIN_API AUv3VST3EditorView::attached (void* parent, FIDString type)
{
    // Refused before anything is touched: the view stays detached, and a
    // removed that follows finds nothing to take out. A null parent of a
    // supported type is accepted; the unit's view is then kept out of sight.
    if (!supportsPlatformType (type))
        return kResultFalse;
    if (systemWindow)
        reportHostMisbehaviour ("IPlugView::attached while attached (no removed before it)");
    if (isX11WindowType (type))
        return attachToNativeWindow (parent, type);
    return attachToParent (parent, type);
}

tresult AUv3VST3EditorView::attachToParent (void* parent, FIDString type)
{
    attachRefused = false;
    const tresult result = CPluginView::attached (parent, type);
    if (!attachRefused)
        return result;
    // The main thread never ran the request: detached again, as if the
    // host had not attached.
    CPluginView::removed ();
    return kResultFalse;
}

tresult AUv3VST3EditorView::attachToNativeWindow (void* parent, FIDString type)
{
    // An attach without a removed before it: the earlier parent goes first,
    // so the base never holds a parent that has been released.
    if (systemWindow)
        CPluginView::removed ();

    hostRunLoop = HostRunLoopConnection::connect (plugFrame);
    if (!hostRunLoop)
        return kResultFalse;
    // The host's run loop runs on this thread: it serves as the main thread
    // while the view is shown, also when it is not the process's first
    // thread (unless another thread serves a view already).
    servesMainThread = platform::serveAsMainThread ();
    runOnMainThread ([&] () { nativeParent = NSView::initWithNativeWindow (reinterpret_cast<uintptr_t> (parent)); },
                     viewRequestTimeoutMs);
    if (!nativeParent)
    {
        releaseNativeParent ();
        return kResultFalse;
    }
    hostRunLoop->watchNewDescriptors ();
    const tresult result = attachToParent (nativeParent.get (), type);
    if (result != kResultOk)
        releaseNativeParent ();
    return result;
}

tresult PLUGIN_API AUv3VST3EditorView::isPlatformTypeSupported (FIDString type)
{
    std::printf ("platform:%s\n", type ? type : kNullPlatformTypeText);
    std::fflush (stdout);
    return supportsPlatformType (type) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API AUv3VST3EditorView::onSize (ViewRect* newSize)
{
    if (!newSize)
        reportHostMisbehaviour ("IPlugView::onSize without a rectangle");
    // Also while attached still waits for the unit's view: the sizing that
    // its embedding step posts then uses the new rectangle.
    if (newSize && (unitView || embedding))
    {
        const ViewRect newRect = *newSize;
        auto* parent = static_cast<NSView*> (systemWindow);
        runOnMainThread (
            [&] () {
                if (const StrongRef<NSView> view = unitView)
                    placeUnitView (view.get (), newRect, parent);
                if (embedding)
                    embedding->setEditorRect (newRect);
            },
            viewRequestTimeoutMs);
    }
    return CPluginView::onSize (newSize);
}

tresult PLUGIN_API AUv3VST3EditorView::checkSizeConstraint (ViewRect* proposed)
{
    if (!proposed)
    {
        reportHostMisbehaviour ("IPlugView::checkSizeConstraint without a rectangle");
        return kResultTrue;
    }
    // In 64 bits, so that no rectangle overflows the subtraction.
    const int64_t width = int64_t (proposed->right) - int64_t (proposed->left);
    const int64_t height = int64_t (proposed->bottom) - int64_t (proposed->top);
    return width >= kEditorMinimumWidth && height >= kEditorMinimumHeight ? kResultTrue : kResultFalse;
}

} // namespace Pelmora
