#include "processor/statestream.h"

#include <algorithm>
#include <limits>

namespace Pelmora {

using namespace Steinberg;

namespace {

// The bytes a transfer of `asked` bytes moved, or 0 when the stream's count
// makes no sense for it.
TSize movedBytes (TSize reported, TSize asked)
{
    return reported > 0 && reported <= asked ? reported : 0;
}

constexpr size_t kLengthFieldBytes = static_cast<size_t> (kStateLengthFieldSize);

} // namespace

std::vector<uint8_t> readStateBytes (IBStreamer& streamer, int32 length)
{
    std::vector<uint8_t> bytes;
    size_t received = 0;
    const size_t wanted = length > 0 ? static_cast<size_t> (length) : 0;
    while (received < wanted)
    {
        // Grown by one chunk only once the bytes so far fill it, so a stream
        // that delivers little at a time costs no more memory than one that
        // delivers it at once; the vector's own growth keeps the copies of a
        // long blob amortised.
        if (received == bytes.size ())
            bytes.resize (received + std::min (wanted - received, static_cast<size_t> (kStateReadChunkSize)));
        const auto room = static_cast<TSize> (bytes.size () - received);
        const TSize moved = movedBytes (streamer.readRaw (bytes.data () + received, room), room);
        if (moved == 0)
            break;
        received += static_cast<size_t> (moved);
    }
    bytes.resize (received);
    return bytes;
}

bool writeStateBytes (IBStreamer& streamer, const std::vector<uint8_t>& bytes)
{
    size_t written = 0;
    while (written < bytes.size ())
    {
        // A single write moves at most what the stream's 32-bit count can say.
        const TSize piece = static_cast<TSize> (std::min (bytes.size () - written,
                                                          static_cast<size_t> (std::numeric_limits<int32>::max ())));
        const TSize moved = movedBytes (streamer.writeRaw (bytes.data () + written, piece), piece);
        if (moved == 0)
            return false;
        written += static_cast<size_t> (moved);
    }
    return true;
}

bool readStateLength (IBStreamer& streamer, int32& length)
{
    length = 0;
    const std::vector<uint8_t> field = readStateBytes (streamer, kStateLengthFieldSize);
    if (field.size () != kLengthFieldBytes)
        return false;
    uint32 value = 0;
    for (size_t i = 0; i < kLengthFieldBytes; ++i)
        value |= uint32 (field[i]) << (8 * i);
    length = static_cast<int32> (value);
    return true;
}

bool writeStateLength (IBStreamer& streamer, int32 length)
{
    const auto value = static_cast<uint32> (length);
    std::vector<uint8_t> field (kLengthFieldBytes);
    for (size_t i = 0; i < kLengthFieldBytes; ++i)
        field[i] = static_cast<uint8_t> (value >> (8 * i));
    return writeStateBytes (streamer, field);
}

} // namespace Pelmora
