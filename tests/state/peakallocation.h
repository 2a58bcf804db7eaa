// Measures the most memory this test program held through the global
// operator new at once, over a stretch of code: the program replaces the
// allocation functions with ones that keep the live byte count (the plug-in
// module's own allocations reach them too).
#pragma once

#include <cstddef>

namespace Pelmora::StateTests {

class PeakAllocation
{
public:
    // Starts a measurement at the bytes live now.
    PeakAllocation ();
    // The largest growth above the starting point since construction.
    std::size_t peakGrowth () const;

private:
    std::size_t start;
};

} // namespace Pelmora::StateTests
