/*
 * Checks UTF-8 and converts it to and from UTF-16. The functions share no state, but they divide
 * the work: isValidUtf8 does the full checking, appendUtf16 relies on text that has passed it, and
 * appendUtf8FromUtf16BigEndian checks its own input, since unpaired surrogates can occur there.
 * Both conversions append and leave what the output already holds in place.
 */
#include "utf8text.h"

#include <cstring>

namespace Pelmora::platform {

bool isValidUtf8 (const char* text, size_t length)
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    const auto* end = p + length;
    while (p < end)
    {
        // ASCII, eight bytes at a time where it can.
        uint64_t word = 0;
        // memcpy because p need not be aligned for a 64-bit read. The mask picks the top bit of
        // each byte, so the byte order of the machine does not matter.
        if (end - p >= 8 && (std::memcpy (&word, p, 8), (word & 0x8080808080808080ull) == 0))
        {
            p += 8;
            continue;
        }
        const unsigned lead = *p;
        if (lead < 0x80)
        {
            ++p;
            continue;
        }
        size_t extra = 0;
        uint32_t codePoint = 0;
        uint32_t smallest = 0;
        // The lead byte gives the sequence length, its first bits and the smallest code point that
        // needs this length. A stray continuation byte (0x80 to 0xBF) or a lead from 0xF8 up
        // matches no case.
        if ((lead & 0xE0) == 0xC0)
            extra = 1, codePoint = lead & 0x1F, smallest = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2, codePoint = lead & 0x0F, smallest = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3, codePoint = lead & 0x07, smallest = 0x10000;
        else
            return false;
        // Must come before the loop, which reads p[1] to p[extra] without looking at the end.
        if (static_cast<size_t> (end - p) < extra + 1)
            return false;
        for (size_t i = 1; i <= extra; ++i)
        {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (p[i] & 0x3F);
        }
        // `smallest` refuses overlong forms: C0 80 decodes to 0, which is below 0x80.
        if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

void appendUtf16 (const std::string& utf8, std::vector<uint16_t>& units)
{
    const auto* p = reinterpret_cast<const unsigned char*> (utf8.data ());
    const auto* end = p + utf8.size ();
    while (p < end)
    {
        const unsigned lead = *p;
        uint32_t codePoint = lead;
        size_t extra = 0;
        if (lead >= 0xF0)
            extra = 3, codePoint = lead & 0x07;
        else if (lead >= 0xE0)
            extra = 2, codePoint = lead & 0x0F;
        else if (lead >= 0xC0)
            extra = 1, codePoint = lead & 0x1F;
        // The bound only keeps a cut-off sequence from being read past the end; nothing is
        // reported.
        for (size_t i = 1; i <= extra && p + i < end; ++i)
            codePoint = (codePoint << 6) | (p[i] & 0x3F);
        p += extra + 1;
        if (codePoint >= 0x10000)
        {
            // For U+1F600 the rest is 0xF600: its upper ten bits 0x3D give 0xD83D, its lower ten
            // 0x200 give 0xDE00.
            codePoint -= 0x10000;
            units.push_back (uint16_t (0xD800 + (codePoint >> 10)));
            units.push_back (uint16_t (0xDC00 + (codePoint & 0x3FF)));
        }
        else
            units.push_back (uint16_t (codePoint));
    }
}

// `count` is in units, so `units` must hold twice as many bytes. On false, `utf8` keeps what was
// appended before the bad unit.
bool appendUtf8FromUtf16BigEndian (const uint8_t* units, size_t count, std::string& utf8)
{
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t codePoint = (uint32_t (units[2 * i]) << 8) | units[2 * i + 1];
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
        {
            // Refuses a low surrogate that comes first, and a high one in last place, before the
            // next unit is read.
            if (codePoint >= 0xDC00 || i + 1 == count)
                return false;
            const uint32_t low = (uint32_t (units[2 * i + 2]) << 8) | units[2 * i + 3];
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
            // The pair used two units; the loop's own step covers only one.
            ++i;
        }
        if (codePoint < 0x80)
            utf8.push_back (char (codePoint));
        else if (codePoint < 0x800)
        {
            // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and the low six bits are 0x29.
            utf8.push_back (char (0xC0 | (codePoint >> 6)));
            utf8.push_back (char (0x80 | (codePoint & 0x3F)));
        }
        else if (codePoint < 0x10000)
        {
            utf8.push_back (char (0xE0 | (codePoint >> 12)));
            utf8.push_back (char (0x80 | ((codePoint >> 6) & 0x3F)));
            utf8.push_back (char (0x80 | (codePoint & 0x3F)));
        }
        else
        {
            utf8.push_back (char (0xF0 | (codePoint >> 18)));
            utf8.push_back (char (0x80 | ((codePoint >> 12) & 0x3F)));
            utf8.push_back (char (0x80 | ((codePoint >> 6) & 0x3F)));
            utf8.push_back (char (0x80 | (codePoint & 0x3F)));
        }
    }
    return true;
}

} // namespace Pelmora::platform
