// Every parameter's present value, and the hand-over of values set from
// other threads to the render thread.
//
// A value set through the parameter tree may come from any thread at any
// time, also while a block renders. It is stored in the parameter's atomic
// and marked in a bit set; the render thread takes the marked values at the
// start of its next block. Neither side locks or waits, and each value is
// read whole: a marking that races with the render thread's taking is either
// seen in this block or left for the next, and then carries the latest value.
#pragma once

#include "engine/parametertable.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace Pelmora::reference {

class ParameterHandover
{
public:
    // Starts with every parameter at its default, nothing marked.
    ParameterHandover ();

    // Any thread.
    float value (int index) const noexcept { return values[slot (index)].load (std::memory_order_acquire); }
    // Stores the value and marks it for the render thread.
    void store (int index, float value) noexcept;
    // Stores a value the render thread has already applied itself.
    void storeApplied (int index, float value) noexcept;

    // Render thread: calls apply (index, value) for every marked parameter,
    // in index order, and clears the marks it took. Returns whether any.
    template <class Apply>
    bool takeChanges (Apply&& apply) noexcept
    {
        bool any = false;
        for (int word = 0; word < kWordCount; ++word)
        {
            uint64_t marks = dirty[static_cast<size_t> (word)].exchange (0, std::memory_order_acquire);
            any = any || marks != 0;
            while (marks != 0)
            {
                const int bit = __builtin_ctzll (marks);
                marks &= marks - 1;
                const int index = word * kBitsPerWord + bit;
                apply (index, value (index));
            }
        }
        return any;
    }

private:
    static constexpr int kBitsPerWord = 64;
    static constexpr int kWordCount = (kParameterCount + kBitsPerWord - 1) / kBitsPerWord;
    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free,
                   "the hand-over must not lock");

    static size_t slot (int index) noexcept { return static_cast<size_t> (index); }

    std::array<std::atomic<float>, kParameterCount> values;
    std::array<std::atomic<uint64_t>, kWordCount> dirty {};
};

} // namespace Pelmora::reference
