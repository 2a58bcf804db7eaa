// A unit that keeps changing its own parameters from several threads of its
// own, as fast as they run: each thread walks the tree's parameters and sets
// new values on them until the storm stops. The threads hold the tree, not
// the unit, so a storm can outlive the unit (and the plug-in instance) that
// made the tree.
#pragma once

#include "platform/auparametertree.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace Pelmora::HostileTests {

class ReportStorm
{
public:
    ReportStorm (const platform::StrongRef<platform::AUParameterTree>& tree, int threadCount);
    ~ReportStorm ();
    ReportStorm (const ReportStorm&) = delete;
    ReportStorm& operator= (const ReportStorm&) = delete;

    void stop ();
    uint64_t reportsMade () const noexcept { return reports.load (); }
    // Waits until at least `count` changes have been made (or a second has
    // passed); true when they were.
    bool waitForReports (uint64_t count) const;

private:
    std::vector<std::thread> threads;
    std::atomic<bool> running {true};
    std::atomic<uint64_t> reports {0};
};

} // namespace Pelmora::HostileTests
