#include "parameterhandover.h"

namespace Pelmora::reference {

ParameterHandover::ParameterHandover ()
{
    for (int i = 0; i < kParameterCount; ++i)
        values[slot (i)].store (kParameterTable[slot (i)].defaultValue, std::memory_order_relaxed);
}

void ParameterHandover::store (int index, float value) noexcept
{
    values[slot (index)].store (value, std::memory_order_release);
    // The mark is set after the value, with release ordering: whoever takes
    // the mark sees this value or a later one.
    dirty[slot (index / kBitsPerWord)].fetch_or (uint64_t (1) << (index % kBitsPerWord), std::memory_order_release);
}

void ParameterHandover::storeApplied (int index, float value) noexcept
{
    values[slot (index)].store (value, std::memory_order_release);
}

} // namespace Pelmora::reference
