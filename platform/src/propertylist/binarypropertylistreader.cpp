// Reading binary property lists (binarypropertylist.h).
#include "binarypropertylist.h"

#include "binarypropertylistformat.h"
#include "utf8text.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace Pelmora::platform {

using namespace BinaryPropertyListFormat;

namespace {

class BinaryPropertyListReader
{
public:
    BinaryPropertyListReader (const uint8_t* listBytes, size_t listLength, uint32_t depthLimit)
    : bytes (listBytes), length (listLength), maxDepth (depthLimit)
    {
    }

    bool read (PropertyList& out)
    {
        if (length < kHeaderSize + kTrailerSize || std::memcmp (bytes, kHeader, kHeaderSize) != 0)
            return false;
        if (!readTrailer (bytes, length, trailer))
            return false;
        const uint64_t root = trailer.rootIndex;
        return readObject (root, 0, out);
    }

private:
    static uint64_t bigEndian (const uint8_t* at, size_t width) { return readBigEndian (at, width); }

    // Whether `count` bytes from `position` lie within the objects.
    bool fits (uint64_t position, uint64_t count) const
    {
        return position <= trailer.tableOffset && count <= trailer.tableOffset - position;
    }

    bool offsetOf (uint64_t index, uint64_t& position) const
    {
        if (index >= trailer.objectCount)
            return false;
        position = bigEndian (bytes + trailer.tableOffset + index * trailer.offsetSize, trailer.offsetSize);
        return position >= kHeaderSize && position < trailer.tableOffset;
    }

    // The count of a marker whose low nibble is a count; `position` moves
    // past the marker and a following integer object.
    bool countOf (uint64_t& position, uint64_t& count) const
    {
        const uint8_t low = bytes[position] & 0x0F;
        ++position;
        if (low != kCountFollows)
        {
            count = low;
            return true;
        }
        if (!fits (position, 1) || (bytes[position] & 0xF0) != kTypeInteger)
            return false;
        const size_t width = size_t (1) << (bytes[position] & 0x0F);
        if (width > 8 || !fits (position + 1, width))
            return false;
        count = bigEndian (bytes + position + 1, width);
        position += 1 + width;
        return true;
    }

    bool readObject (uint64_t index, uint32_t depth, PropertyList& out)
    {
        uint64_t position = 0;
        if (!offsetOf (index, position))
            return false;
        const uint8_t marker = bytes[position];
        const uint8_t type = marker & 0xF0;
        const uint8_t low = marker & 0x0F;
        switch (type)
        {
            case 0x00:
                if (marker != kFalse && marker != kTrue)
                    return false; // null and fill have no value here
                out = PropertyList::boolean (marker == kTrue);
                return true;
            case kTypeInteger: return readInteger (position + 1, size_t (1) << std::min<uint8_t> (low, 5), out);
            case kTypeReal: return readReal (position + 1, low, out);
            case kTypeDate:
            {
                if (low != kDoubleWidth || !fits (position + 1, 8))
                    return false;
                out = PropertyList::date (doubleAt (position + 1));
                return true;
            }
            case kTypeUid:
            {
                const size_t width = size_t (low) + 1;
                if (width > 8 || !fits (position + 1, width))
                    return false;
                out = PropertyList::uid (bigEndian (bytes + position + 1, width));
                return true;
            }
            case kTypeData:
            case kTypeAsciiString:
            case kTypeUtf16String: return readShared (index, position, out);
            case kTypeArray:
            case kTypeSet:
            case kTypeDictionary: return readContainer (index, position, depth + 1, out);
            default: return false;
        }
    }

    bool readInteger (uint64_t position, size_t width, PropertyList& out) const
    {
        if (!fits (position, width))
            return false;
        if (width == 16)
        {
            // 128 bits: what fits in 64, signed or unsigned, is kept.
            const uint64_t high = bigEndian (bytes + position, 8);
            const uint64_t lowHalf = bigEndian (bytes + position + 8, 8);
            if (high == 0)
                out = PropertyList::unsignedInteger (lowHalf);
            else if (high == UINT64_MAX && int64_t (lowHalf) < 0)
                out = PropertyList::integer (int64_t (lowHalf));
            else
                return false;
            return true;
        }
        if (width > 8)
            return false;
        const uint64_t number = bigEndian (bytes + position, width);
        // 1 to 4 bytes are unsigned, 8 bytes signed.
        out = PropertyList::integer (int64_t (number));
        return true;
    }

    bool readReal (uint64_t position, uint8_t low, PropertyList& out) const
    {
        if (low == 2 && fits (position, 4))
        {
            const uint32_t bits = uint32_t (bigEndian (bytes + position, 4));
            float number = 0;
            std::memcpy (&number, &bits, sizeof number);
            out = PropertyList::real (number);
            return true;
        }
        if (low != kDoubleWidth || !fits (position, 8))
            return false;
        out = PropertyList::real (doubleAt (position));
        return true;
    }

    double doubleAt (uint64_t position) const
    {
        const uint64_t bits = bigEndian (bytes + position, 8);
        double number = 0;
        std::memcpy (&number, &bits, sizeof number);
        return number;
    }

    bool readString (uint64_t position, std::string& text) const
    {
        const bool ascii = (bytes[position] & 0xF0) == kTypeAsciiString;
        uint64_t count = 0;
        if (!countOf (position, count))
            return false;
        if (ascii)
        {
            if (!fits (position, count))
                return false;
            const char* first = reinterpret_cast<const char*> (bytes + position);
            if (!isValidUtf8 (first, size_t (count)))
                return false;
            text.assign (first, size_t (count));
            return true;
        }
        if (count > trailer.tableOffset / 2 || !fits (position, 2 * count))
            return false;
        text.reserve (size_t (count));
        return appendUtf8FromUtf16BigEndian (bytes + position, size_t (count), text);
    }

    // Data and strings: read once, and shared by every later reference, as
    // the real reader hands out one object for one object of the list.
    bool readShared (uint64_t index, uint64_t position, PropertyList& out)
    {
        if (const auto known = sharedObjects.find (index); known != sharedObjects.end ())
        {
            out = known->second;
            return true;
        }
        if ((bytes[position] & 0xF0) == kTypeData)
        {
            uint64_t count = 0;
            if (!countOf (position, count) || !fits (position, count))
                return false;
            out = PropertyList::data (bytes + position, size_t (count));
        }
        else
        {
            std::string text;
            if (!readString (position, text))
                return false;
            out = PropertyList::string (std::move (text));
        }
        sharedObjects.emplace (index, out);
        return true;
    }

    bool readKey (uint64_t index, std::string& key) const
    {
        uint64_t position = 0;
        if (!offsetOf (index, position))
            return false;
        const uint8_t type = bytes[position] & 0xF0;
        return (type == kTypeAsciiString || type == kTypeUtf16String) && readString (position, key);
    }

    bool readContainer (uint64_t index, uint64_t position, uint32_t depth, PropertyList& out)
    {
        if (depth > maxDepth)
            return false;
        const auto known = sharedObjects.find (index);
        if (known != sharedObjects.end ())
        {
            out = known->second;
            return true;
        }
        const bool isDictionary = (bytes[position] & 0xF0) == kTypeDictionary;
        uint64_t count = 0;
        if (!countOf (position, count))
            return false;
        const uint64_t referenceCount = isDictionary ? 2 * count : count;
        if (count > trailer.tableOffset || referenceCount > trailer.tableOffset / trailer.referenceSize ||
            !fits (position, referenceCount * trailer.referenceSize))
            return false;
        const uint8_t* references = bytes + position;
        const uint8_t width = trailer.referenceSize;
        const auto reference = [&] (uint64_t i) { return bigEndian (references + i * width, width); };
        if (isDictionary)
        {
            PropertyList::Dictionary entries;
            for (uint64_t i = 0; i < count; ++i)
            {
                std::string key;
                if (!readKey (reference (i), key))
                    return false;
                // Keys usually come sorted, so the entry goes at the end; a
                // repeated key keeps its last value. The value is read in
                // place.
                auto slot = entries.empty () || entries.rbegin ()->first < key
                                ? entries.emplace_hint (entries.end (), std::move (key), PropertyList ())
                                : entries.insert_or_assign (std::move (key), PropertyList ()).first;
                if (!readObject (reference (count + i), depth, slot->second))
                    return false;
            }
            out = PropertyList::dictionary (std::move (entries));
        }
        else
        {
            PropertyList::Array items;
            items.resize (size_t (count));
            for (uint64_t i = 0; i < count; ++i)
                if (!readObject (reference (i), depth, items[size_t (i)]))
                    return false;
            out = PropertyList::array (std::move (items));
        }
        sharedObjects.emplace (index, out);
        return true;
    }

    const uint8_t* bytes;
    const size_t length;
    const uint32_t maxDepth;
    Trailer trailer;
    // Containers, data and strings already read, by object index, shared by
    // every later reference.
    std::unordered_map<uint64_t, PropertyList> sharedObjects;
};

} // namespace

bool readBinaryPropertyList (const uint8_t* bytes, size_t length, uint32_t maxDepth, PropertyList& out)
{
    return BinaryPropertyListReader (bytes, length, maxDepth).read (out);
}

} // namespace Pelmora::platform
