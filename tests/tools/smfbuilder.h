// Standard MIDI Files built in memory for tests: tracks written from
// absolute ticks, a header for any format, track count and division.
#pragma once

#include <cstdint>
#include <vector>

namespace Pelmora::render::test {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kTicksPerQuarter = 480;

inline void appendVariableLength (Bytes& out, uint32_t value)
{
    // Five groups of seven bits are enough for 32 bits.
    uint8_t groups[5];
    int count = 0;
    // The body runs at least once, so zero is written as a single 0x00 byte.
    do
    {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value);
    // The most significant group goes first, and the high bit marks that more follow: 480 becomes
    // 0x83 0x60.
    while (count-- > 1)
        out.push_back (groups[count] | 0x80);
    out.push_back (groups[0]);
}

// Bytes of the value above byteCount are dropped; 480 in two bytes is 0x01 0xE0.
inline void appendBigEndian (Bytes& out, uint32_t value, int byteCount)
{
    for (int shift = (byteCount - 1) * 8; shift >= 0; shift -= 8)
        out.push_back (static_cast<uint8_t> (value >> shift));
}

// One track's events, written with delta times from absolute ticks.
class Track
{
public:
    // Ticks must not decrease from call to call, since the unsigned difference would wrap to a
    // huge delta.
    Track& at (uint32_t tick, Bytes message)
    {
        appendVariableLength (data, tick - lastTick);
        lastTick = tick;
        data.insert (data.end (), message.begin (), message.end ());
        return *this;
    }
    // The tempo takes three bytes: 500000 is written as 0x07 0xA1 0x20.
    Track& tempo (uint32_t tick, uint32_t microsecondsPerQuarter)
    {
        return at (tick, {0xFF, 0x51, 0x03, static_cast<uint8_t> (microsecondsPerQuarter >> 16),
                          static_cast<uint8_t> (microsecondsPerQuarter >> 8),
                          static_cast<uint8_t> (microsecondsPerQuarter)});
    }
    // chunk adds no end-of-track event, so a complete track needs this call last.
    Track& end (uint32_t tick) { return at (tick, {0xFF, 0x2F, 0x00}); }

    Bytes chunk () const
    {
        Bytes out = {'M', 'T', 'r', 'k'};
        // The length counts the events alone, without the eight bytes of chunk header.
        appendBigEndian (out, static_cast<uint32_t> (data.size ()), 4);
        out.insert (out.end (), data.begin (), data.end ());
        return out;
    }

private:
    Bytes data;
    uint32_t lastTick = 0;
};

// declaredTracks < 0: the header announces as many tracks as there are.
inline Bytes midiFile (uint16_t format, const std::vector<Track>& tracks, uint16_t division = kTicksPerQuarter,
                       int declaredTracks = -1)
{
    // The 6 is the length of the three 16-bit fields that follow.
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    appendBigEndian (out, format, 2);
    // A declared count, zero included, is written as given and may differ from the chunks appended
    // below.
    appendBigEndian (
        out, declaredTracks < 0 ? static_cast<uint32_t> (tracks.size ()) : static_cast<uint32_t> (declaredTracks), 2);
    appendBigEndian (out, division, 2);
    for (const Track& track : tracks)
    {
        const Bytes chunk = track.chunk ();
        out.insert (out.end (), chunk.begin (), chunk.end ());
    }
    return out;
}

} // namespace Pelmora::render::test
