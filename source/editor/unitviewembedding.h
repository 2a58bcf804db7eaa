// One attach's embedding of the hosted unit's view, shared by the attaching
// editor, the view completion handed to the unit and the sizing posted to
// the main queue. Whichever of them finishes last frees it, so a completion
// that arrives after the editor stopped waiting, or a posted sizing that
// runs after the editor is gone, never touches the editor.
#pragma once

#include "hostedunit/handoff.h"
#include "hostedunit/hostedunit.h"
#include "platform/appkit.h"
#include "pluginterfaces/gui/iplugview.h"

#include <cstdint>
#include <memory>

namespace Pelmora {

class UnitViewEmbedding
{
public:
    explicit UnitViewEmbedding (const Steinberg::ViewRect& editorRect) : rect (editorRect) {}

    //--- The attaching thread ---------------------------------------------
    // Waits until the embedding step has run, at most timeoutMs, turning
    // the calling thread's run loop meanwhile, so that an answer the unit
    // delivers through the main queue runs when this is the main thread
    // (Handoff::wait). Gives up, abandoning the embedding, when the time is
    // up; an embedding step that has already begun is waited for, which
    // takes no time. Returns whether the embedding step ran.
    bool wait (int32_t timeoutMs) { return handoff.wait (timeoutMs); }
    // Gives up waiting (a removed while attached waits); a view that
    // arrives later stays out. Fails when the embedding step has begun.
    bool abandon () noexcept { return handoff.abandon (); }
    // The view that the embedding step added, after wait returned true.
    platform::StrongRef<platform::NSView> takeUnitView () noexcept { return std::move (unitView); }

    //--- The embedding step, on the main thread -----------------------------
    // Claims the embedding for a delivered view; false when the editor gave
    // up waiting, in which case the view must stay out of the parent.
    bool claim () noexcept { return handoff.claim (); }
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
    // Claimed by the embedding step, done once it has run (with or without
    // a view), abandoned when the editor stopped waiting.
    Handoff handoff;
    platform::StrongRef<platform::NSView> unitView;
    Steinberg::ViewRect rect;
    bool withdrawn {false};
};

// The view completion for one attach: it holds the embedding and the parent
// (never the editor) and runs the embedding step on the main thread, moving
// there through the main queue when the unit answers on another thread.
ViewCompletion makeEmbeddingCompletion (std::shared_ptr<UnitViewEmbedding> embedding,
                                        platform::StrongRef<platform::NSView> parent);

} // namespace Pelmora
