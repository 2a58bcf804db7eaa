// The render block and the two scheduling blocks never allocate: this test
// binary counts every operator new while a flag is up.
#include "recordingunit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Replacement operators new and delete for the whole binary feed one global counter, which moves
// only while a flag is raised. Each test does its setup first, then creates a scoped counter that
// zeroes the count and raises the flag, runs the blocks and reads the count before the scope ends.
// The first test shows that the counter works; the others expect zero from blocks that render and
// from blocks that refuse.
std::atomic<bool> countingAllocations {false};
std::atomic<long> allocationCount {0};

void* countedAllocation (std::size_t size)
{
    if (countingAllocations.load (std::memory_order_relaxed))
        allocationCount.fetch_add (1, std::memory_order_relaxed);
    // malloc may return null for zero bytes, while operator new must return a usable pointer, so
    // zero becomes one.
    if (void* memory = std::malloc (size ? size : 1))
        return memory;
    throw std::bad_alloc ();
}

void* countedAlignedAllocation (std::size_t size, std::align_val_t alignment)
{
    if (countingAllocations.load (std::memory_order_relaxed))
        allocationCount.fetch_add (1, std::memory_order_relaxed);
    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a size that is a multiple of the alignment: 40 bytes at alignment 32
    // become 64. Zero stays zero here and is raised to one full alignment below.
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* memory = std::aligned_alloc (align, rounded ? rounded : align))
        return memory;
    throw std::bad_alloc ();
}

} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow form reports failure as null, so the bad_alloc must not leave this function.
    try { return countedAllocation (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocation (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return countedAlignedAllocation (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return countedAlignedAllocation (size, alignment); }
// Memory from malloc and from aligned_alloc is released by the same free, so every delete form can
// share it. Releases are not counted.
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete (void* memory, std::align_val_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::align_val_t) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept { std::free (memory); }

namespace platform::tests {
namespace {

// The count and the flag are global, so two of these must not overlap: the second would zero the
// first one's count, and whichever ended first would stop the counting for both.
class AllocationCount
{
public:
    AllocationCount () { allocationCount = 0; countingAllocations = true; }
    ~AllocationCount () { countingAllocations = false; }
    long count () const { return allocationCount.load (); }
};

// Without this check, a zero in the other tests could also mean that the replaced operators were
// never reached.
TEST (RenderBlockAllocation, CounterSeesAllocations)
{
    static int* volatile probe = nullptr; // keeps the pair from being optimised away
    AllocationCount counter;
    probe = new int (1);
    delete probe;
    EXPECT_EQ (counter.count (), 1);
}

TEST (RenderBlockAllocation, RenderingAndSchedulingAllocateNothing)
{
    const auto unit = RecordingUnit::make ();
    unit->setMaximumFramesToRender (1024);
    ASSERT_TRUE (unit->allocateRenderResourcesAndReturnError (nullptr));
    const AURenderBlock render = unit->renderBlock ();
    const AUScheduleParameterBlock scheduleParameter = unit->scheduleParameterBlock ();
    const AUScheduleMIDIEventBlock scheduleMIDI = unit->scheduleMIDIEventBlock ();
    StereoOutput output (1024);
    const uint8_t noteOn[] = {0x90, 60, 100};
    const uint8_t tooLong[] = {0xF0, 1, 2, 3, 0xF7};

    // Created after the unit, the blocks and the output buffers, whose own allocations must stay
    // out of the count.
    AllocationCount counter;
    for (int block = 0; block < 8; ++block)
    {
        const AUEventSampleTime start = block * 1024;
        // Out of order, some for later blocks, some late, a full queue.
        for (int i = 0; i < 5000; ++i)
            scheduleParameter (start + (i * 7919) % 2048, i % 3 ? 0 : 16, i, 0.5f);
        scheduleMIDI (start + 5, 0, 3, noteOn);
        // Sample time 3 lies inside the first block but is already past for the later ones.
        scheduleMIDI (3, 0, 3, noteOn);
        scheduleMIDI (start, 0, 5, tooLong);
        scheduleParameter (AUEventSampleTimeImmediate + 9, 0, 1, 0.f);
        EXPECT_EQ (renderAt (render, static_cast<double> (start), 1024, output), noErr);
    }
    // 4096 frames exceed the maximum of 1024 set above and the size of output, so the refusal must
    // come before the unit writes anything.
    EXPECT_EQ (renderAt (render, 0.0, 4096, output), kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ (counter.count (), 0);
    // Eight and not nine: the oversized render never reached the internal block.
    EXPECT_EQ (unit->record->renderCalls, 8);
    // Shows that the zero count was measured under load, with thousands of events delivered.
    EXPECT_GT (unit->record->events.size (), 4096u);
}

// Render resources are never allocated here, so the blocks refuse first for that reason, and then
// again once the test has released its unit.
TEST (RenderBlockAllocation, RefusingBlocksAllocateNothing)
{
    auto unit = RecordingUnit::make ();
    const AURenderBlock render = unit->renderBlock ();
    const AUScheduleParameterBlock scheduleParameter = unit->scheduleParameterBlock ();
    const AUScheduleMIDIEventBlock scheduleMIDI = unit->scheduleMIDIEventBlock ();
    StereoOutput output (64);
    const uint8_t noteOn[] = {0x90, 60, 100};
    {
        // The inner scope ends the counting before the unit is released, so teardown is not
        // measured.
        AllocationCount counter;
        scheduleParameter (0, 0, 1, 0.f);
        scheduleMIDI (0, 0, 3, noteOn);
        EXPECT_EQ (renderAt (render, 0.0, 64, output), kAudioUnitErr_Uninitialized);
        EXPECT_EQ (counter.count (), 0);
    }
    unit.reset ();
    AllocationCount counter;
    scheduleParameter (0, 0, 1, 0.f);
    scheduleMIDI (0, 0, 3, noteOn);
    EXPECT_EQ (renderAt (render, 0.0, 64, output), kAudioUnitErr_Uninitialized);
    EXPECT_EQ (counter.count (), 0);
}

} // namespace
} // namespace platform::tests
