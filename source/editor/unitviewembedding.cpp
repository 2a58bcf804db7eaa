#include "editor/unitviewembedding.h"

#include "editor/unitviewplacement.h"
#include "platform/dispatch.h"
#include "platform/runloop.h"

namespace Pelmora {

using platform::NSView;
using platform::StrongRef;

void UnitViewEmbedding::finish (StrongRef<NSView> embeddedView) noexcept
{
    unitView = std::move (embeddedView);
    handoff.finish ();
}

namespace {

// The embedding step, on the main thread.
void embedUnitView (const std::shared_ptr<UnitViewEmbedding>& embedding, const StrongRef<NSView>& parent,
                    StrongRef<NSView> unitView)
{
    if (!embedding->claim ())
        return;

    // The sizing runs after the view is in the parent's tree, and with the
    // editor's rectangle as it is then.
    platform::dispatch_async (platform::dispatch_get_main_queue (), [embedding, unitView, parent] () {
        if (!embedding->isWithdrawn ())
            placeUnitView (unitView.get (), embedding->editorRect (), parent.get ());
    });
    if (parent)
        parent->addSubview (unitView.get ());
    embedding->finish (std::move (unitView));
}

} // namespace

ViewCompletion makeEmbeddingCompletion (std::shared_ptr<UnitViewEmbedding> embedding, StrongRef<NSView> parent)
{
    return [embedding = std::move (embedding), parent = std::move (parent)] (NSView* view, int32_t /*width*/,
                                                                             int32_t /*height*/) {
        // The unit's view is sized by placeUnitView alone; its preferred size
        // is not used.
        if (!view)
        {
            // Nothing to embed, so nothing to do on the main thread.
            if (embedding->claim ())
                embedding->finish (nullptr);
            return;
        }
        auto unitView = StrongRef<NSView>::retain (view);
        if (platform::NSThread::isMainThread ())
        {
            embedUnitView (embedding, parent, std::move (unitView));
            return;
        }
        platform::dispatch_async (platform::dispatch_get_main_queue (),
                                  [embedding, parent, unitView = std::move (unitView)] () mutable {
                                      embedUnitView (embedding, parent, std::move (unitView));
                                  });
    };
}

} // namespace Pelmora
