// One attach's embedding of the hosted unit's view, shared by the attaching
// editor, the view completion handed to the unit and the sizing posted to
// the main queue. Whichever of them finishes last frees it, so a completion
// that arrives after the editor stopped waiting, or a posted sizing that
// runs after the editor is gone, never touches the editor.
#pragma once

#include "hostedunit/hostedunit.h"
#include "hostedunit/runloopwait.h"
#include "platform/appkit.h"
#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Pelmora {

class UnitViewEmbedding
{
public:
    explicit UnitViewEmbedding (const Steinberg::ViewRect& editorRect) : rect (editorRect) {}

    //--- The attaching thread ---------------------------------------------
    // True once the embedding step has run (acquire: everything it wrote is
    // visible to the caller).
    bool isDone () const noexcept { return phase.load (std::memory_order_acquire) == kDone; }
    // Gives up waiting. Fails when the embedding step has already begun;
    // the caller then waits for it to finish, which takes no time.
    bool abandon () noexcept;
    // True once abandon has succeeded, by the waiting thread or by a
    // removed that came while it waited.
    bool isAbandoned () const noexcept { return phase.load (std::memory_order_acquire) == kAbandoned; }
    // One slice of the attaching thread's wait; it ends early once the
    // embedding step has finished.
    void waitOneSlice () { wakeUp.waitOneSlice (); }
    // The view that the embedding step added, after isDone.
    platform::StrongRef<platform::NSView> takeUnitView () noexcept { return std::move (unitView); }

    //--- The embedding step, on the main thread -----------------------------
    // Claims the embedding for a delivered view; false when the editor gave
    // up waiting, in which case the view must stay out of the parent.
    bool claim () noexcept;
    // Publishes the embedded view (or none) and sets the done flag, last;
    // then ends the waiting thread's slice.
    void finish (platform::StrongRef<platform::NSView> embeddedView) noexcept;

    //--- The main thread only, after the embedding step ---------------------
    // The editor's rectangle: the sizing posted by the embedding step reads
    // it when it runs, and onSize stores each new one here, so that the
    // posted sizing never undoes a resize that came before it.
    const Steinberg::ViewRect& editorRect () const noexcept { return rect; }
    void setEditorRect (const Steinberg::ViewRect& newRect) noexcept { rect = newRect; }
    // Set once the editor has taken the view out again; the posted sizing
    // then leaves it alone.
    bool isWithdrawn () const noexcept { return withdrawn; }
    void withdraw () noexcept { withdrawn = true; }

private:
    enum Phase : uint8_t
    {
        kWaiting,   // the request is out, nobody has answered
        kEmbedding, // the embedding step is running on the main thread
        kDone,      // the embedding step has run (with or without a view)
        kAbandoned, // the editor stopped waiting; a late answer is dropped
    };

    std::atomic<Phase> phase {kWaiting};
    platform::StrongRef<platform::NSView> unitView;
    Steinberg::ViewRect rect;
    bool withdrawn {false};
    WaitWakeUp wakeUp;
};

// The view completion for one attach: it holds the embedding and the parent
// (never the editor) and runs the embedding step on the main thread, moving
// there through the main queue when the unit answers on another thread.
ViewCompletion makeEmbeddingCompletion (std::shared_ptr<UnitViewEmbedding> embedding,
                                        platform::StrongRef<platform::NSView> parent);

} // namespace Pelmora
