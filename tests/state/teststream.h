// A host's state stream with the habits hosts' streams have: the SDK's
// MemoryStream, optionally moving only a few bytes per call, accepting only
// so many bytes in all, or reporting counts it cannot have moved. It counts
// seek and tell calls, so a test can show that the state calls never seek.
#pragma once

#include "public.sdk/source/common/memorystream.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Pelmora::StateTests {

struct StreamHabits
{
    // The most one read or write moves; none: as much as asked.
    std::optional<Steinberg::int32> maxBytesPerCall;
    // Writes stop being accepted once the stream holds this many bytes.
    std::optional<Steinberg::int64> writeCapacity;
    // Every read or write reports this count instead of the real one.
    std::optional<Steinberg::int32> reportedCount;
};

class TestStream : public Steinberg::MemoryStream
{
public:
    explicit TestStream (StreamHabits streamHabits = {}) : habits (streamHabits) {}
    // A stream holding `content`, positioned at its start.
    explicit TestStream (const std::vector<uint8_t>& content, StreamHabits streamHabits = {});

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes,
                                         Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode,
                                        Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    // Everything the stream holds, from its start.
    std::vector<uint8_t> bytes () const;
    // The position, read without counting as a tell.
    Steinberg::int64 position () const { return cursor; }
    // Moves the position without counting as a seek (what a host does
    // before it hands the stream over).
    void placeAt (Steinberg::int64 position) { cursor = position; }
    int seekAndTellCalls () const { return seeksAndTells; }
    int readCalls () const { return reads; }

private:
    Steinberg::int32 limited (Steinberg::int32 numBytes) const;

    StreamHabits habits;
    int seeksAndTells {0};
    int reads {0};
};

} // namespace Pelmora::StateTests
