/*
 * Passes calls on to the SDK's MemoryStream and bends them as the StreamHabits ask. A read or
 * write is first cut to the limit per call, a write also to the room left, and only then does the
 * base class move the bytes. A false count is put in last, so the contents and the cursor stay
 * true while the report is wrong.
 */
#include "teststream.h"

#include <algorithm>

namespace Pelmora::StateTests {

using namespace Steinberg;

TestStream::TestStream (const std::vector<uint8_t>& content, StreamHabits streamHabits) : habits (streamHabits)
{
    int32 written = 0;
    // The qualified call goes past the override, so the habits do not limit the initial content.
    MemoryStream::write (const_cast<uint8_t*> (content.data ()), static_cast<int32> (content.size ()), &written);
    cursor = 0;
}

int32 TestStream::limited (int32 numBytes) const
{
    return habits.maxBytesPerCall ? std::min (numBytes, *habits.maxBytesPerCall) : numBytes;
}

tresult PLUGIN_API TestStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    ++reads;
    const tresult result = MemoryStream::read (buffer, limited (numBytes), numBytesRead);
    if (habits.reportedCount && numBytesRead)
        *numBytesRead = *habits.reportedCount;
    return result;
}

tresult PLUGIN_API TestStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    int32 accepted = limited (numBytes);
    // With a capacity of 2500 and the cursor at 2400, a write of 200 is cut to 100; at or past the
    // capacity it becomes 0.
    if (habits.writeCapacity)
        accepted = static_cast<int32> (std::clamp<int64> (*habits.writeCapacity - cursor, 0, accepted));
    tresult result = kResultTrue;
    if (accepted > 0)
        result = MemoryStream::write (buffer, accepted, numBytesWritten);
    else if (numBytesWritten)
        *numBytesWritten = 0;
    if (habits.reportedCount && numBytesWritten)
        *numBytesWritten = *habits.reportedCount;
    return result;
}

tresult PLUGIN_API TestStream::seek (int64 pos, int32 mode, int64* result)
{
    ++seeksAndTells;
    return MemoryStream::seek (pos, mode, result);
}

tresult PLUGIN_API TestStream::tell (int64* pos)
{
    ++seeksAndTells;
    return MemoryStream::tell (pos);
}

std::vector<uint8_t> TestStream::bytes () const
{
    const auto* data = reinterpret_cast<const uint8_t*> (getData ());
    return data ? std::vector<uint8_t> (data, data + getSize ()) : std::vector<uint8_t> {};
}

} // namespace Pelmora::StateTests
