/*
 * Runs a set of threads that keep writing values to the parameters of one tree, and counts each
 * write. Construction starts the threads; stop () or the destructor clears the shared flag and
 * joins them. waitForReports () polls the shared count, so that a test can hold back until the
 * storm is under way.
 */
#include "reportstorm.h"

#include <chrono>

namespace Pelmora::HostileTests {

using namespace platform;

namespace {

// Every this many changes a thread yields, so that a storm of more threads
// than cores still lets the plug-in's threads run.
constexpr uint64_t kChangesPerYield = 16;
constexpr auto kReportWaitLimit = std::chrono::seconds (1);

} // namespace

ReportStorm::ReportStorm (const StrongRef<AUParameterTree>& tree, int threadCount)
{
    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back ([this, tree, t] () {
            StrongRef<NSArray> all = tree ? tree->allParameters () : nullptr;
            std::vector<AUParameter*> parameters;
            if (all)
                for (const StrongRef<Object>& element : *all)
                    if (auto* parameter = dynamic_cast<AUParameter*> (element.get ()))
                        parameters.push_back (parameter);
            // With a null tree or no parameters the thread ends at once and adds nothing to the
            // count.
            if (parameters.empty ())
                return;
            for (uint64_t i = uint64_t (t); running.load (std::memory_order_relaxed); ++i)
            {
                AUParameter* parameter = parameters[i % parameters.size ()];
                const AUValue low = parameter->minValue ();
                const AUValue span = parameter->maxValue () - low;
                // i % 97 runs from 0 to 96, so the fraction runs from 0 to 1 and reaches both ends
                // of the range: i = 24 gives a quarter of the span above the minimum.
                parameter->setValue (low + span * AUValue (i % 97) / 96.f);
                reports.fetch_add (1, std::memory_order_relaxed);
                if (i % kChangesPerYield == 0)
                    std::this_thread::yield ();
            }
        });
    }
}

ReportStorm::~ReportStorm ()
{
    stop ();
}

void ReportStorm::stop ()
{
    running = false;
    for (std::thread& thread : threads)
        if (thread.joinable ())
            thread.join ();
}

bool ReportStorm::waitForReports (uint64_t count) const
{
    const auto deadline = std::chrono::steady_clock::now () + kReportWaitLimit;
    while (reports.load () < count && std::chrono::steady_clock::now () < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return reports.load () >= count;
}

} // namespace Pelmora::HostileTests
