// The unit's own view: one request to the unit for its view controller,
// answered through the caller's completion exactly once.
//
// The handler given to the unit shares ownership of the record, so an
// answer that comes after the HostedUnit is gone still lands safely; it only
// ever touches the record's viewController. A unit that answers twice gets
// its second answer ignored.
#include "hostedunit.h"

#include "hostedunitrecord.h"
#include "sampletime.h"

#include <atomic>

namespace Pelmora {
namespace {

using namespace platform;

// One request in flight.
struct PendingViewRequest
{
    PendingViewRequest (std::shared_ptr<HostedUnit::Record> r, ViewCompletion c)
    : record (std::move (r)), completion (std::move (c))
    {
    }

    void answer (NSViewController* controller)
    {
        if (answered.exchange (true, std::memory_order_acq_rel))
            return;
        if (!controller)
        {
            deliver (nullptr, 0, 0); // the earlier controller stays
            return;
        }
        record->keepViewController (StrongRef<NSViewController>::retain (controller));
        NSView* view = controller->view ();
        const CGSize size = controller->preferredContentSize ();
        deliver (view, truncateTowardZero<int32_t> (size.width), truncateTowardZero<int32_t> (size.height));
    }

    void deliver (NSView* view, int32_t width, int32_t height) const
    {
        if (completion)
            completion (view, width, height);
    }

    std::shared_ptr<HostedUnit::Record> record;
    ViewCompletion completion;
    std::atomic<bool> answered {false};
};

} // namespace

void HostedUnit::requestViewController (const ViewCompletion& completion)
{
    if (!sharedRecord->audioUnit)
    {
        if (completion)
            completion (nullptr, 0, 0);
        return;
    }
    auto request = std::make_shared<PendingViewRequest> (sharedRecord, completion);
    sharedRecord->audioUnit->requestViewControllerWithCompletionHandler ([request] (NSViewController* controller) {
        request->answer (controller);
    });
}

} // namespace Pelmora
