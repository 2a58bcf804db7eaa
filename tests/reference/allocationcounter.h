// Counts calls of the global operator new in this test program, so a test
// can show that a stretch of code does not allocate.
#pragma once

#include <cstdint>

namespace pelmora::reference::test {

uint64_t allocationCount ();

} // namespace pelmora::reference::test
