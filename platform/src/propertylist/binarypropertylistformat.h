// The binary property-list format's fixed parts, shared by the writer and
// the reader (binarypropertylist.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Pelmora::platform::BinaryPropertyListFormat {

constexpr char kHeader[] = "bplist00";
constexpr size_t kHeaderSize = 8;
constexpr size_t kTrailerSize = 32;

// Object markers: the high nibble is the type, the low nibble a size or a
// count (kCountFollows: the count follows as an integer object).
constexpr uint8_t kFalse = 0x08, kTrue = 0x09;
constexpr uint8_t kTypeInteger = 0x10, kTypeReal = 0x20, kTypeDate = 0x30, kTypeData = 0x40, kTypeAsciiString = 0x50,
                  kTypeUtf16String = 0x60, kTypeUid = 0x80, kTypeArray = 0xA0, kTypeSet = 0xC0,
                  kTypeDictionary = 0xD0;
constexpr uint8_t kCountFollows = 0x0F;
constexpr uint8_t kDoubleWidth = 0x03;     // 2^3 bytes
constexpr uint8_t kInteger128Width = 0x04; // 2^4 bytes

inline uint64_t readBigEndian (const uint8_t* bytes, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// The trailer: the widths of offsets and references, the object count, the
// top object and where the offset table starts.
struct Trailer
{
    uint8_t offsetSize {0};
    uint8_t referenceSize {0};
    uint64_t objectCount {0};
    uint64_t rootIndex {0};
    uint64_t tableOffset {0};
};

// Reads the trailer of a list of `length` bytes (at least header and
// trailer); false unless its widths are 1 to 8 bytes, the top object is
// one of the objects and the offset table lies between the header and the
// trailer.
inline bool readTrailer (const uint8_t* bytes, size_t length, Trailer& out)
{
    const uint8_t* trailer = bytes + length - kTrailerSize;
    out.offsetSize = trailer[6];
    out.referenceSize = trailer[7];
    out.objectCount = readBigEndian (trailer + 8, 8);
    out.rootIndex = readBigEndian (trailer + 16, 8);
    out.tableOffset = readBigEndian (trailer + 24, 8);
    const uint64_t trailerStart = length - kTrailerSize;
    if (out.offsetSize < 1 || out.offsetSize > 8 || out.referenceSize < 1 || out.referenceSize > 8)
        return false;
    if (out.objectCount == 0 || out.rootIndex >= out.objectCount)
        return false;
    if (out.tableOffset < kHeaderSize || out.tableOffset >= trailerStart)
        return false;
    return out.objectCount <= (trailerStart - out.tableOffset) / out.offsetSize;
}

} // namespace Pelmora::platform::BinaryPropertyListFormat
