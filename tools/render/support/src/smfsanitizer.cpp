#include "smfsanitizer.h"

#include <cstdint>
#include <string>
#include <cstring>

namespace pelmora::render {
namespace {

constexpr size_t kChunkHeaderSize = 8;
constexpr uint32_t kHeaderDataSize = 6;
constexpr unsigned char kMetaEvent = 0xFF;
constexpr unsigned char kMetaTempo = 0x51;
constexpr uint32_t kMetaTempoSize = 3;
constexpr unsigned char kMetaEndOfTrack = 0x2F;
constexpr unsigned char kSysEx = 0xF0;
constexpr unsigned char kSysExContinuation = 0xF7;
constexpr unsigned char kFirstSystemCommon = 0xF1;
constexpr int kMaximumVariableLengthBytes = 4;
// libsmf keeps pulse times in int; a bound well below INT_MAX keeps its sums
// and its tempo arithmetic clear of overflow, and every delta time written
// back fits in four bytes.
constexpr uint64_t kMaximumTrackPulses = 0x0FFFFFFF; // also the largest delta time

class ByteReader
{
public:
    ByteReader (const unsigned char* data, size_t size) : cursor (data), remaining (size) {}

    bool empty () const { return remaining == 0; }
    size_t size () const { return remaining; }
    const unsigned char* position () const { return cursor; }

    bool readByte (unsigned char& value)
    {
        if (remaining == 0)
            return false;
        value = *cursor;
        advance (1);
        return true;
    }

    bool readBigEndian (int byteCount, uint32_t& value)
    {
        if (remaining < static_cast<size_t> (byteCount))
            return false;
        value = 0;
        for (int i = 0; i < byteCount; ++i)
            value = (value << 8) | cursor[i];
        advance (byteCount);
        return true;
    }

    bool readVariableLength (uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < kMaximumVariableLengthBytes; ++i)
        {
            unsigned char byte = 0;
            if (!readByte (byte))
                return false;
            value = (value << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0)
                return true;
        }
        return false; // a fifth continuation byte: not a valid quantity
    }

    bool skip (size_t count)
    {
        if (remaining < count)
            return false;
        advance (count);
        return true;
    }

private:
    void advance (size_t count)
    {
        cursor += count;
        remaining -= count;
    }

    const unsigned char* cursor;
    size_t remaining;
};

class ByteWriter
{
public:
    explicit ByteWriter (std::vector<unsigned char>& target) : out (target) {}

    void byte (unsigned char value) { out.push_back (value); }
    void bytes (const void* data, size_t count)
    {
        const auto* first = static_cast<const unsigned char*> (data);
        out.insert (out.end (), first, first + count);
    }
    void bigEndian (uint32_t value, int byteCount)
    {
        for (int shift = (byteCount - 1) * 8; shift >= 0; shift -= 8)
            out.push_back (static_cast<unsigned char> (value >> shift));
    }
    void variableLength (uint32_t value)
    {
        unsigned char groups[kMaximumVariableLengthBytes + 1];
        int count = 0;
        do
        {
            groups[count++] = value & 0x7F;
            value >>= 7;
        } while (value != 0 && count < kMaximumVariableLengthBytes + 1);
        while (count-- > 1)
            out.push_back (groups[count] | 0x80);
        out.push_back (groups[0]);
    }
    size_t position () const { return out.size (); }
    void patchBigEndian32 (size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<unsigned char> (value >> (24 - 8 * i));
    }

private:
    std::vector<unsigned char>& out;
};

int channelMessageDataBytes (unsigned char status)
{
    const unsigned char kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

std::string trackReason (int trackNumber, const char* reason)
{
    return "track " + std::to_string (trackNumber) + ": " + reason;
}

// Copies one track's events in canonical form; see the header.
bool sanitizeTrack (ByteReader track, int trackNumber, ByteWriter& out, std::string& error)
{
    const auto fail = [&] (const char* reason) {
        error = trackReason (trackNumber, reason);
        return false;
    };
    uint64_t trackPulses = 0;
    uint32_t pendingDelta = 0; // pulses since the last event written
    unsigned char runningStatus = 0;

    while (!track.empty ())
    {
        uint32_t delta = 0;
        if (!track.readVariableLength (delta))
            return fail ("truncated or invalid delta time");
        trackPulses += delta;
        if (trackPulses > kMaximumTrackPulses)
            return fail ("too long");
        pendingDelta += delta;

        unsigned char first = 0;
        if (!track.readByte (first))
            return fail ("truncated event");

        if (first == kMetaEvent)
        {
            unsigned char type = 0;
            uint32_t length = 0;
            if (!track.readByte (type) || !track.readVariableLength (length))
                return fail ("truncated meta event");
            const unsigned char* payload = track.position ();
            if (!track.skip (length))
                return fail ("truncated meta event");
            if (type == kMetaEndOfTrack)
                break; // anything after End of Track is not part of the track
            if (type == kMetaTempo && length == kMetaTempoSize)
            {
                out.variableLength (pendingDelta);
                pendingDelta = 0;
                out.byte (kMetaEvent);
                out.byte (kMetaTempo);
                out.byte (static_cast<unsigned char> (kMetaTempoSize));
                out.bytes (payload, kMetaTempoSize);
            }
            // Running status is kept across meta and system exclusive events:
            // files that rely on that exist, and a conforming file never
            // sends data bytes without a status there.
            continue;
        }
        if (first == kSysEx || first == kSysExContinuation)
        {
            uint32_t length = 0;
            if (!track.readVariableLength (length) || !track.skip (length))
                return fail ("truncated system exclusive event");
            continue;
        }
        if (first >= kFirstSystemCommon)
            return fail ("system message inside a track");

        unsigned char message[3] = {first, 0, 0};
        int dataIndex = 1;
        if (first & 0x80)
            runningStatus = first;
        else if (runningStatus == 0)
            return fail ("data byte without a status byte");
        else
        {
            message[0] = runningStatus;
            message[1] = first;
            dataIndex = 2;
        }
        const int messageSize = 1 + channelMessageDataBytes (message[0]);
        for (; dataIndex < messageSize; ++dataIndex)
            if (!track.readByte (message[dataIndex]))
                return fail ("truncated channel message");
        for (int i = 1; i < messageSize; ++i)
            if (message[i] & 0x80)
                return fail ("malformed channel message");

        out.variableLength (pendingDelta);
        pendingDelta = 0;
        out.bytes (message, static_cast<size_t> (messageSize));
    }

    out.variableLength (pendingDelta);
    out.byte (kMetaEvent);
    out.byte (kMetaEndOfTrack);
    out.byte (0);
    return true;
}

} // namespace

bool sanitizeStandardMidiFile (const unsigned char* data, size_t size,
                               std::vector<unsigned char>& canonical, std::string& error)
{
    const auto fail = [&] (const std::string& reason) {
        error = reason;
        canonical.clear ();
        return false;
    };
    canonical.clear ();
    ByteReader file (data, data ? size : 0);
    if (file.size () < kChunkHeaderSize || std::memcmp (file.position (), "MThd", 4) != 0)
        return fail ("not a Standard MIDI File (no MThd header)");
    file.skip (4);
    uint32_t headerSize = 0;
    file.readBigEndian (4, headerSize);
    const unsigned char* header = file.position ();
    if (headerSize < kHeaderDataSize || !file.skip (headerSize))
        return fail ("truncated or malformed MThd header");

    uint32_t format = 0, declaredTracks = 0, division = 0;
    ByteReader headerFields (header, kHeaderDataSize);
    headerFields.readBigEndian (2, format);
    headerFields.readBigEndian (2, declaredTracks);
    headerFields.readBigEndian (2, division);
    if (format == 2)
        return fail ("MIDI file type 2 (independent sequences) is not supported");
    if (format > 2)
        return fail ("unknown MIDI file type " + std::to_string (format));
    if (division & 0x8000u)
        return fail ("MIDI files with SMPTE time division are not supported");
    if (division == 0)
        return fail ("invalid time division 0");
    if (declaredTracks == 0)
        return fail ("MIDI file has no tracks");

    ByteWriter out (canonical);
    out.bytes ("MThd", 4);
    out.bigEndian (kHeaderDataSize, 4);
    // A type 0 file with more than one track is read as type 1, which libsmf
    // accepts and which plays the tracks together either way.
    out.bigEndian (declaredTracks > 1 ? 1 : format, 2);
    out.bigEndian (declaredTracks, 2);
    out.bigEndian (division, 2);

    uint32_t foundTracks = 0;
    while (foundTracks < declaredTracks && file.size () >= kChunkHeaderSize)
    {
        const bool isTrack = std::memcmp (file.position (), "MTrk", 4) == 0;
        file.skip (4);
        uint32_t chunkSize = 0;
        file.readBigEndian (4, chunkSize);
        const unsigned char* chunkData = file.position ();
        if (!file.skip (chunkSize))
            return fail (isTrack ? trackReason (static_cast<int> (foundTracks) + 1,
                                                "truncated file (track cut short)")
                                 : std::string ("truncated file (chunk cut short)"));
        if (!isTrack)
            continue; // unknown chunks are skipped, as the file format asks
        ++foundTracks;
        out.bytes ("MTrk", 4);
        const size_t sizeField = out.position ();
        out.bigEndian (0, 4);
        std::string reason;
        if (!sanitizeTrack (ByteReader (chunkData, chunkSize), static_cast<int> (foundTracks), out,
                            reason))
            return fail (reason);
        out.patchBigEndian32 (sizeField, static_cast<uint32_t> (out.position () - sizeField - 4));
    }
    if (foundTracks < declaredTracks)
        return fail ("truncated file (header announces " + std::to_string (declaredTracks) +
                     " track(s), found " + std::to_string (foundTracks) + ")");
    return true;
}

} // namespace pelmora::render
