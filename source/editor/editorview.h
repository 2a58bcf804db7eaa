// AUv3VST3EditorView: the VST3 editor that shows the hosted unit's own view.
// It draws nothing itself. Attached to the host's parent NSView, it asks the
// unit for its view, adds that view to the parent and sizes it; it follows
// the host's resizing and takes the view out again when detached.
//
// On Linux the host's parent is an X11 window ("X11EmbedWindowID"): the
// editor wraps it in a platform view standing for that window and embeds
// into that the same way, and it runs the main queue on the host's UI
// thread through the Steinberg::Linux::IRunLoop of the plug frame given to
// setFrame. A host that offers no run loop gets no editor (attached
// refuses), rather than one whose posted work would never run.
#pragma once

#include "editor/hostrunloopconnection.h"
#include "editor/mainthreadrule.h"
#include "editor/unitviewembedding.h"
#include "platform/appkit.h"
#include "pluginterfaces/base/smartpointer.h"
#include "public.sdk/source/common/pluginview.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Pelmora {

class HostedUnit;

constexpr Steinberg::int32 kEditorInitialWidth = 800;
constexpr Steinberg::int32 kEditorInitialHeight = 700;
constexpr Steinberg::int32 kEditorMinimumWidth = 400;
constexpr Steinberg::int32 kEditorMinimumHeight = 300;
// How long attached waits for the unit's view before leaving the editor
// empty: generous, as a unit may build its view first, but bounded, so that
// a unit that never answers cannot hang the host's window thread. Each of
// the editor's calls waits as long at most for the main thread to run its
// work (mainthreadrule.h); attached refuses when that does not happen.
constexpr int32_t kViewRequestTimeoutMs = kMainThreadWaitMs;

class AUv3VST3EditorView : public Steinberg::CPluginView
{
public:
    // unit belongs to the processor, which the editor keeps alive when it
    // is given, so that it outlives the editor whatever order the host
    // releases them in.
    explicit AUv3VST3EditorView (HostedUnit* unit, int32_t requestTimeoutMs = kViewRequestTimeoutMs,
                                 Steinberg::FUnknown* processor = nullptr);
    // Takes a still embedded unit view out of its parent first.
    ~AUv3VST3EditorView () override;

    //--- CPluginView hooks ---
    void attachedToParent () override;
    void removedFromParent () override;

    //--- IPlugView ---
    // Embeds only into a parent of a platform type the editor supports:
    // hosts may call this without asking isPlatformTypeSupported first, and
    // a window of another kind must never be taken for a view.
    Steinberg::tresult PLUGIN_API attached (void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported (Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API onSize (Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API canResize () override { return Steinberg::kResultTrue; }
    Steinberg::tresult PLUGIN_API checkSizeConstraint (Steinberg::ViewRect* proposed) override;

private:
    // Whether the editor can embed into a parent of this platform type; a
    // plain test, without the query's report on standard output.
    static bool supportsPlatformType (Steinberg::FIDString type);

    // Removes the embedded view from its parent and drops it, on the main
    // thread; does nothing when no view is embedded.
    void withdrawUnitView ();
    // The X11 path of attached: the host's run loop and the view standing
    // for its window first, then the embedding as for a parent view.
    Steinberg::tresult attachToNativeWindow (void* parent, Steinberg::FIDString type);
    // The base's attach, refused when the main thread did not run the
    // request for the unit's view in time.
    Steinberg::tresult attachToParent (void* parent, Steinberg::FIDString type);
    // Drops what attachToNativeWindow set up, after the unit's view is out.
    void releaseNativeParent ();

    // Declared first, so it is released last, after the view has gone.
    Steinberg::IPtr<Steinberg::FUnknown> owner;
    HostedUnit* hostedUnit;
    platform::StrongRef<platform::NSView> unitView;
    // The embedding that unitView came from, for the sizing it posted; while
    // attached waits, the one it waits for.
    std::shared_ptr<UnitViewEmbedding> embedding;
    int32_t viewRequestTimeoutMs;
    // Set by attachedToParent when the main thread did not run its request
    // in time; attached then refuses.
    bool attachRefused {false};
    // Whether this editor's attach made (or found) the calling thread the
    // main thread for the host's run loop (platform/hostrunloop.h).
    bool servesMainThread {false};
    // Counts removed calls, so that attached can tell that the host removed
    // the editor while it waited (a null parent cannot tell that).
    uint32_t removals {0};
    // While attached to an X11 window: the view standing for it (the
    // parent handed to the base), and the registration with the host's run
    // loop.
    platform::StrongRef<platform::NSView> nativeParent;
    Steinberg::IPtr<HostRunLoopConnection> hostRunLoop;
};

} // namespace Pelmora
