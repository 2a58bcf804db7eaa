#include "smfsanitizer.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <cstring>

namespace Pelmora::render {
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

    bool readBigEndian (size_t byteCount, uint32_t& value)
    {
        if (remaining < byteCount)
            return false;
        value = 0;
        for (size_t i = 0; i < byteCount; ++i)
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
        for (size_t i = 0; i < 4; ++i)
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

constexpr uint32_t kDefaultTempo = 500000; // microseconds per quarter note: 120 bpm

void writeTempo (ByteWriter& out, uint32_t delta, uint32_t microsecondsPerQuarter)
{
    out.variableLength (delta);
    out.byte (kMetaEvent);
    out.byte (kMetaTempo);
    out.byte (static_cast<unsigned char> (kMetaTempoSize));
    out.bigEndian (microsecondsPerQuarter, 3);
}

// Where a track's copy stands: the pulses since the last event written and
// since the track began.
struct TrackCursor
{
    uint32_t pendingDelta = 0;
    uint64_t pulses = 0;
};

enum class TrackEnd : uint8_t
{
    complete,  // End of Track, or the chunk's last event
    cutShort,  // the data ends inside an event: the events before it stay
    malformed, // error says why
};

// Copies one track's events in canonical form, without the End of Track
// (the caller writes it, after this track or after the last of a type 2
// file's patterns). With keepTempo false, tempo events are left out.
TrackEnd sanitizeTrack (ByteReader track, int trackNumber, bool keepTempo, ByteWriter& out, TrackCursor& cursor,
                        std::string& error, SanitizerFindings& findings)
{
    const auto fail = [&] (const char* reason) {
        error = trackReason (trackNumber, reason);
        return TrackEnd::malformed;
    };
    unsigned char runningStatus = 0;

    while (!track.empty ())
    {
        uint32_t delta = 0;
        if (!track.readVariableLength (delta))
            return track.empty () ? TrackEnd::cutShort : fail ("truncated or invalid delta time");
        if (cursor.pulses + delta > kMaximumTrackPulses)
        {
            const std::string length = "too long: at least " + std::to_string (cursor.pulses + delta) +
                                       " ticks, the limit is " + std::to_string (kMaximumTrackPulses);
            return fail (length.c_str ());
        }
        cursor.pulses += delta;
        cursor.pendingDelta += delta;

        unsigned char first = 0;
        if (!track.readByte (first))
            return TrackEnd::cutShort;

        if (first == kMetaEvent)
        {
            unsigned char type = 0;
            uint32_t length = 0;
            if (!track.readByte (type) || !track.readVariableLength (length))
                return TrackEnd::cutShort;
            const unsigned char* payload = track.position ();
            if (!track.skip (length))
                return TrackEnd::cutShort;
            if (type == kMetaEndOfTrack)
                break; // anything after End of Track is not part of the track
            if (type == kMetaTempo && length == kMetaTempoSize && keepTempo)
            {
                out.variableLength (cursor.pendingDelta);
                cursor.pendingDelta = 0;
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
                return TrackEnd::cutShort;
            if (first == kSysEx)
                ++findings.systemExclusive;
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
                return TrackEnd::cutShort;
        for (int i = 1; i < messageSize; ++i)
            if (message[i] & 0x80)
                return fail ("malformed channel message");

        out.variableLength (cursor.pendingDelta);
        cursor.pendingDelta = 0;
        out.bytes (message, static_cast<size_t> (messageSize));
    }
    return TrackEnd::complete;
}

void writeEndOfTrack (ByteWriter& out, const TrackCursor& cursor)
{
    out.variableLength (cursor.pendingDelta);
    out.byte (kMetaEvent);
    out.byte (kMetaEndOfTrack);
    out.byte (0);
}

// The file inside an RMID wrapper ("RIFF", size, "RMID", chunks, the MIDI
// file in the "data" chunk); the data itself when it is no such wrapper.
// False when it is one without a data chunk.
bool unwrapRiff (ByteReader& file, std::string& error)
{
    if (file.size () < 12 || std::memcmp (file.position (), "RIFF", 4) != 0 ||
        std::memcmp (file.position () + 8, "RMID", 4) != 0)
        return true;
    ByteReader chunks (file.position () + 12, file.size () - 12);
    while (chunks.size () >= kChunkHeaderSize)
    {
        const bool isData = std::memcmp (chunks.position (), "data", 4) == 0;
        chunks.skip (4);
        uint32_t size = 0;
        for (int i = 0; i < 4; ++i)
        {
            unsigned char byte = 0;
            chunks.readByte (byte);
            size |= static_cast<uint32_t> (byte) << (8 * i);
        }
        if (isData)
        {
            // A cut data chunk keeps what it has; the reader sees the cut.
            file = ByteReader (chunks.position (), std::min<size_t> (size, chunks.size ()));
            return true;
        }
        if (!chunks.skip (size + (size & 1u)))
            break;
    }
    error = "RIFF MIDI file (RMID) without a data chunk";
    return false;
}

// The timing of the copy: the file's pulses per quarter note, or for SMPTE
// timing (frames per second and pulses per frame) as many pulses per quarter
// as there are per second at nominal rate, with a tempo that makes a
// quarter last a nominal second (1.001 s at 29.97 frames per second).
struct Timing
{
    uint32_t division = 0;
    bool smpte = false;
    uint32_t smpteTempo = 0;
};

bool readTiming (uint32_t division, Timing& timing, std::string& error)
{
    if ((division & 0x8000u) == 0)
    {
        if (division == 0)
        {
            error = "invalid time division 0";
            return false;
        }
        timing.division = division;
        return true;
    }
    const int framesPerSecond = -static_cast<int> (static_cast<int8_t> (division >> 8));
    const uint32_t pulsesPerFrame = division & 0xFFu;
    if ((framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30) ||
        pulsesPerFrame == 0)
    {
        error = "invalid SMPTE time division (" + std::to_string (framesPerSecond) + " frames per second, " +
                std::to_string (pulsesPerFrame) + " pulses per frame)";
        return false;
    }
    timing.smpte = true;
    const bool dropFrame = framesPerSecond == 29; // 29.97 frames per second
    timing.division = static_cast<uint32_t> (dropFrame ? 30 : framesPerSecond) * pulsesPerFrame;
    timing.smpteTempo = dropFrame ? 1001001u : 1000000u;
    return true;
}

} // namespace

bool sanitizeStandardMidiFile (const unsigned char* data, size_t size, std::vector<unsigned char>& canonical,
                               std::string& error, std::string& warning, SanitizerFindings& findings)
{
    findings = SanitizerFindings ();
    const auto fail = [&] (const std::string& reason) {
        error = reason;
        canonical.clear ();
        return false;
    };
    canonical.clear ();
    warning.clear ();
    ByteReader file (data, data ? size : 0);
    if (!unwrapRiff (file, error))
        return fail (error);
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
    if (format > 2)
        return fail ("unknown MIDI file type " + std::to_string (format));
    Timing timing;
    if (!readTiming (division, timing, error))
        return fail (error);

    // The tracks go in as they are found: a header's count that is wrong
    // does not hide a track, nor invent one.
    struct FoundTrack
    {
        ByteReader data;
        bool cut; // the file ends before the chunk does
    };
    std::vector<FoundTrack> tracks;
    bool cutShort = false;
    while (file.size () >= kChunkHeaderSize)
    {
        const bool isTrack = std::memcmp (file.position (), "MTrk", 4) == 0;
        file.skip (4);
        uint32_t chunkSize = 0;
        file.readBigEndian (4, chunkSize);
        const unsigned char* chunkData = file.position ();
        const size_t available = std::min<size_t> (chunkSize, file.size ());
        cutShort = cutShort || available < chunkSize;
        file.skip (available);
        if (isTrack) // unknown chunks are skipped, as the file format asks
            tracks.push_back ({ByteReader (chunkData, available), available < chunkSize});
    }
    // A few bytes left that begin like a track's header: a track cut off there.
    cutShort = cutShort ||
               (!file.empty () && std::memcmp (file.position (), "MTrk", std::min<size_t> (file.size (), 4)) == 0);
    if (tracks.empty ())
        return fail (declaredTracks == 0 ? "MIDI file has no tracks" : "truncated file (no track found)");

    const bool patterns = format == 2;
    const auto trackCount = static_cast<uint32_t> (tracks.size ());
    ByteWriter out (canonical);
    out.bytes ("MThd", 4);
    out.bigEndian (kHeaderDataSize, 4);
    // A type 0 file with more than one track is read as type 1, which libsmf
    // accepts and which plays the tracks together either way; a type 2 file
    // becomes one track.
    out.bigEndian (patterns ? 0 : (trackCount > 1 ? 1 : 0), 2);
    out.bigEndian (patterns ? 1 : trackCount, 2);
    out.bigEndian (timing.division, 2);

    size_t sizeField = 0;
    TrackCursor cursor;
    const auto beginTrack = [&] {
        out.bytes ("MTrk", 4);
        sizeField = out.position ();
        out.bigEndian (0, 4);
        cursor = TrackCursor ();
    };
    const auto endTrack = [&] {
        writeEndOfTrack (out, cursor);
        out.patchBigEndian32 (sizeField, static_cast<uint32_t> (out.position () - sizeField - 4));
    };

    std::vector<int> cutTracks;
    for (uint32_t index = 0; index < trackCount; ++index)
    {
        if (index == 0 || !patterns)
            beginTrack ();
        // Every pattern starts at its own tempo; SMPTE timing has one tempo.
        if (timing.smpte ? index == 0 || !patterns : patterns && index > 0)
        {
            writeTempo (out, cursor.pendingDelta, timing.smpte ? timing.smpteTempo : kDefaultTempo);
            cursor.pendingDelta = 0;
        }
        const int trackNumber = static_cast<int> (index) + 1;
        std::string reason;
        const TrackEnd end =
            sanitizeTrack (tracks[index].data, trackNumber, !timing.smpte, out, cursor, reason, findings);
        if (end == TrackEnd::malformed)
            return fail (reason);
        if (end == TrackEnd::cutShort || tracks[index].cut)
            cutTracks.push_back (trackNumber);
        if (index + 1 == trackCount || !patterns)
            endTrack ();
    }

    std::string problems;
    const auto note = [&] (const std::string& problem) { problems += (problems.empty () ? "" : ", ") + problem; };
    findings.cutShort = cutShort || !cutTracks.empty ();
    if (findings.cutShort)
    {
        std::string where;
        for (int number : cutTracks)
            where += (where.empty () ? " in track " : ", ") + std::to_string (number);
        note ("cut short" + where);
    }
    if (declaredTracks != trackCount)
        note ("header announces " + std::to_string (declaredTracks) + " track(s), found " +
              std::to_string (trackCount));
    if (!problems.empty ())
        warning = problems + "; rendering what it holds";
    return true;
}

} // namespace Pelmora::render
