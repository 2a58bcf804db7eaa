// The state the operator new replacements and the C library hooks share:
// the calling thread's watch and the guard that keeps one allocation from
// being counted twice (operator new allocates through malloc, which the C
// library hooks also count). Plain data only: the hooks run before and
// during any constructor. Internal to the allocation-hook library.
#pragma once

#include "allocationhooks.h"

namespace Pelmora::Test::Allocations::Detail {

extern thread_local bool watching;
extern thread_local ThreadActivity activity;
// True while an operator new or delete of this thread is inside malloc or
// free, which it has already counted.
extern thread_local bool insideOperator;

} // namespace Pelmora::Test::Allocations::Detail
