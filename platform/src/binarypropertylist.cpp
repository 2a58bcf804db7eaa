/*
 * Converts property lists to and from the binary "bplist00" format: header, objects, offset table,
 * trailer. Writing takes two passes, because the width of an object reference depends on how many
 * objects there are: the first numbers the objects and merges equal ones, the second writes them
 * and records their offsets. Reading starts at the trailer, which locates the offset table, and
 * follows references from the root object down. It checks every index, offset and length against
 * the bounds of the data before using it. Both directions limit container nesting to the caller's
 * maximum depth.
 */
#include "binarypropertylist.h"

#include "utf8text.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace platform {

namespace {

constexpr char kHeader[] = "bplist00";
// The array above also holds a terminating zero, which is not part of the format, so its sizeof
// would be one too large.
constexpr size_t kHeaderSize = 8;
constexpr size_t kTrailerSize = 32;

// Object markers: the high nibble is the type, the low nibble a size or a
// count (kCountFollows: the count follows as an integer object).
constexpr uint8_t kFalse = 0x08, kTrue = 0x09;
constexpr uint8_t kTypeInteger = 0x10, kTypeReal = 0x20, kTypeDate = 0x30, kTypeData = 0x40,
                  kTypeAsciiString = 0x50, kTypeUtf16String = 0x60, kTypeUid = 0x80, kTypeArray = 0xA0,
                  kTypeSet = 0xC0, kTypeDictionary = 0xD0;
constexpr uint8_t kCountFollows = 0x0F;
constexpr uint8_t kDoubleWidth = 0x03;   // 2^3 bytes
constexpr uint8_t kInteger128Width = 0x04; // 2^4 bytes

// Integers, UIDs and counts take 1, 2, 4 or 8 bytes.
uint8_t widthFor (uint64_t largest)
{
    // The result is a power of two, as integer markers store only the exponent: 255 gives 1, 256
    // gives 2 and 65536 gives 4.
    return largest <= 0xFF ? 1 : largest <= 0xFFFF ? 2 : largest <= 0xFFFFFFFF ? 4 : 8;
}

// References and offsets take as many bytes as the largest needs, 1 to 8.
uint8_t bytesFor (uint64_t largest)
{
    // Any width from 1 to 8 is allowed here, unlike in widthFor: 65536 gives 3. The test for 8
    // comes first because shifting a 64-bit number by 64 bits is undefined.
    uint8_t bytes = 1;
    while (bytes < 8 && (largest >> (8 * bytes)) != 0)
        ++bytes;
    return bytes;
}

uint8_t log2Of (uint8_t width)
{
    return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
}

} // namespace

//------------------------------------------------------------------------
// Numbers every object in the order it is first met, the top level first,
// then writes them in that order.
class BinaryPropertyListWriter
{
public:
    BinaryPropertyListWriter (uint32_t maxDepth, std::vector<uint8_t>& out) : maxDepth (maxDepth), out (out) {}

    // Meant to be called once per writer, since the numbering tables are not reset. The output is
    // cleared only after numbering has succeeded, so a refused list leaves the caller's bytes as
    // they were.
    bool write (const PropertyList& root)
    {
        uint64_t rootIndex = 0;
        if (!number (root, 1, rootIndex))
            return false;
        // The largest index is one less than the count: 256 objects still fit one-byte references,
        // 257 need two. The root has been numbered by now, so the count is at least 1 and the
        // subtraction cannot wrap.
        referenceWidth = bytesFor (objects.size () - 1);
        out.clear ();
        out.reserve (estimatedSize);
        out.insert (out.end (), kHeader, kHeader + kHeaderSize);
        std::vector<uint64_t> offsets;
        offsets.reserve (objects.size ());
        for (const Object& object : objects)
        {
            offsets.push_back (out.size ());
            writeObject (object);
        }
        const uint64_t tableOffset = out.size ();
        // The table starts behind the last object, so a width that holds its offset holds the
        // offset of every object as well.
        const uint8_t offsetWidth = bytesFor (tableOffset);
        for (const uint64_t offset : offsets)
            appendBigEndian (offset, offsetWidth);
        // The first six bytes stay zero. The reader picks up the widths and the three 64-bit
        // numbers at these same positions.
        uint8_t trailer[kTrailerSize] = {};
        trailer[6] = offsetWidth;
        trailer[7] = referenceWidth;
        storeBigEndian (trailer + 8, objects.size ());
        storeBigEndian (trailer + 16, rootIndex);
        storeBigEndian (trailer + 24, tableOffset);
        out.insert (out.end (), trailer, trailer + kTrailerSize);
        return true;
    }

    // Set by fail when write returns false, and null after a success. It points to string
    // literals, so it remains valid after the writer is gone.
    const char* reason {nullptr};

private:
    // A value, or a dictionary key (value null); containers list the indexes
    // of their children in `children`, from `firstChild` on.
    struct Object
    {
        // Both pointers refer to the caller's property list, which must stay alive and unchanged
        // until the second pass is over.
        const PropertyList* value;
        const std::string* key;
        size_t firstChild;
    };

    bool fail (const char* why)
    {
        reason = why;
        return false;
    }

    // `depth`: the containers around `value`, itself included if it is one.
    bool number (const PropertyList& value, uint32_t depth, uint64_t& index)
    {
        switch (value.kind ())
        {
            case PropertyList::Kind::Null:
                return fail ("property lists cannot contain null");
            case PropertyList::Kind::String:
                return numberString (value.asString (), &value, nullptr, index);
            case PropertyList::Kind::Dictionary:
            case PropertyList::Kind::Array:
                return numberContainer (value, depth, index);
            case PropertyList::Kind::Data:
                // Data is not compared with earlier data, so equal blocks are written separately.
                index = add ({&value, nullptr, 0});
                estimatedSize += 10 + value.asData ().size ();
                return true;
            default:
                return numberScalar (value, index);
        }
    }

    // Equal numbers, dates and UIDs are one object, as CoreFoundation
    // writes them (a state of many parameters holds many equal values).
    bool numberScalar (const PropertyList& value, uint64_t& index)
    {
        uint64_t bits = 0;
        if (value.isReal ())
        {
            const double number = value.asReal ();
            // Comparing the bits rather than the numbers keeps 0.0 and -0.0 apart and lets a NaN
            // match another with the same bits, so each value is written back exactly.
            std::memcpy (&bits, &number, sizeof bits);
        }
        else if (value.isDate ())
        {
            const double seconds = value.asDate ().secondsSinceReferenceDate;
            std::memcpy (&bits, &seconds, sizeof bits);
        }
        else if (value.isUid ())
            bits = value.asUid ();
        else if (value.isBoolean ())
            bits = value.asBoolean () ? 1 : 0;
        else
            bits = value.asUnsignedInteger ();
        // A signed and an unsigned integer of the same bits differ.
        const ScalarKey key {uint8_t (2 * uint8_t (value.kind ()) + (value.isUnsignedInteger () ? 1 : 0)), bits};
        const auto known = scalars.find (key);
        if (known != scalars.end ())
        {
            index = known->second;
            return true;
        }
        index = add ({&value, nullptr, 0});
        scalars.emplace (key, index);
        // The largest scalar is a marker followed by a 128-bit integer: 1 + 16 bytes.
        estimatedSize += 17;
        return true;
    }

    // Keys and string values share one table, so a text used as both is written once. `value` or
    // `key` is null depending on the use; either way the bytes written are the same. Only the
    // first occurrence is checked for valid UTF-8, as later ones match it byte for byte.
    bool numberString (const std::string& text, const PropertyList* value, const std::string* key,
                       uint64_t& index)
    {
        const auto known = strings.find (text);
        if (known != strings.end ())
        {
            index = known->second;
            return true;
        }
        if (!isValidUtf8 (text.data (), text.size ()))
            return fail (key ? "keys must be valid UTF-8" : "strings must be valid UTF-8");
        index = add ({value, key, 0});
        strings.emplace (text, index);
        // A marker with a long count takes up to 10 bytes. UTF-16 needs at most one unit, so two
        // bytes, for each UTF-8 byte.
        estimatedSize += 2 * text.size () + 10;
        return true;
    }

    bool numberContainer (const PropertyList& value, uint32_t depth, uint64_t& index)
    {
        if (depth > maxDepth)
            return fail ("containers nest too deeply");
        // Containers are matched by identity, not by content, so one that is shared between
        // several places is numbered and written once.
        const void* identity = value.containerIdentity ();
        const auto known = containers.find (identity);
        if (known != containers.end ())
        {
            index = known->second;
            return true;
        }
        index = add ({&value, nullptr, 0});
        const size_t first = children.size ();
        const size_t count = value.isDictionary () ? 2 * value.size () : value.size ();
        // The slots are reserved before the children are numbered, because nested containers
        // append their own slots to the same vector. This keeps the references of one container
        // contiguous.
        children.resize (first + count);
        objects[index].firstChild = first;
        estimatedSize += 10 + 8 * count;
        size_t slot = first;
        if (value.isDictionary ())
        {
            const size_t entries = value.size ();
            for (const auto& [key, entry] : value.asDictionary ())
            {
                uint64_t keyIndex = 0, entryIndex = 0;
                if (!numberString (key, nullptr, &key, keyIndex) || !number (entry, depth + 1, entryIndex))
                    return false;
                // The format lists the references to all keys first, then those to the values in
                // the same order. With two entries from slot 0, the keys take slots 0 and 1 and
                // the values 2 and 3. Slots are reached by index because numbering a nested entry
                // may reallocate the vector.
                children[slot] = keyIndex;
                children[slot + entries] = entryIndex;
                ++slot;
            }
        }
        else
        {
            for (const PropertyList& item : value.asArray ())
            {
                uint64_t itemIndex = 0;
                if (!number (item, depth + 1, itemIndex))
                    return false;
                children[slot++] = itemIndex;
            }
        }
        containers.emplace (identity, index);
        return true;
    }

    uint64_t add (Object object)
    {
        objects.push_back (object);
        return objects.size () - 1;
    }

    void writeObject (const Object& object)
    {
        if (object.key)
            return writeString (*object.key);
        const PropertyList& value = *object.value;
        switch (value.kind ())
        {
            case PropertyList::Kind::Dictionary:
                writeMarker (kTypeDictionary, value.size ());
                return writeReferences (object.firstChild, 2 * value.size ());
            case PropertyList::Kind::Array:
                writeMarker (kTypeArray, value.size ());
                return writeReferences (object.firstChild, value.size ());
            case PropertyList::Kind::String:
                return writeString (value.asString ());
            case PropertyList::Kind::Integer:
                // An unsigned integer is written in 16 bytes even when it is small. The reader
                // turns this form back into an unsigned integer, so the distinction survives a
                // round trip.
                if (value.isUnsignedInteger ())
                {
                    // 128 bits, the upper half zero.
                    out.push_back (kTypeInteger | kInteger128Width);
                    appendBigEndian (0, 8);
                    return appendBigEndian (value.asUnsignedInteger (), 8);
                }
                return writeInteger (value.asInteger ());
            case PropertyList::Kind::Real:
                return writeDouble (kTypeReal, value.asReal ());
            case PropertyList::Kind::Date:
                return writeDouble (kTypeDate, value.asDate ().secondsSinceReferenceDate);
            case PropertyList::Kind::Boolean:
                out.push_back (value.asBoolean () ? kTrue : kFalse);
                return;
            case PropertyList::Kind::Data:
            {
                const PropertyList::Data& bytes = value.asData ();
                writeMarker (kTypeData, bytes.size ());
                out.insert (out.end (), bytes.begin (), bytes.end ());
                return;
            }
            case PropertyList::Kind::Uid:
            {
                // The low nibble of a UID marker is the width less one, not an exponent: UID 300
                // becomes 0x81 0x01 0x2C.
                const uint8_t width = widthFor (value.asUid ());
                out.push_back (uint8_t (kTypeUid | (width - 1)));
                return appendBigEndian (value.asUid (), width);
            }
            case PropertyList::Kind::Null:
                return; // refused while numbering
        }
    }

    // The count of an ASCII string is in bytes, that of a UTF-16 string in 16-bit units. For "é",
    // two bytes in UTF-8, one unit is written: 0x61 0x00 0xE9.
    void writeString (const std::string& text)
    {
        bool ascii = true;
        for (const char c : text)
            ascii = ascii && static_cast<unsigned char> (c) < 0x80;
        if (ascii)
        {
            writeMarker (kTypeAsciiString, text.size ());
            out.insert (out.end (), text.begin (), text.end ());
            return;
        }
        // The buffer is a member so that its memory is reused from one string to the next.
        units.clear ();
        appendUtf16 (text, units);
        writeMarker (kTypeUtf16String, units.size ());
        for (const uint16_t unit : units)
            appendBigEndian (unit, 2);
    }

    // Non-negative integers take the fewest of 1, 2, 4 or 8 bytes (those
    // of 1 to 4 bytes are read unsigned); negative ones always take 8.
    void writeInteger (int64_t number)
    {
        // For example, 300 gives 0x11 0x01 0x2C, where the low nibble 1 stands for 2^1 bytes. A
        // negative number needs the full width because shorter ones are read as unsigned.
        const uint8_t width = number < 0 ? 8 : widthFor (uint64_t (number));
        out.push_back (uint8_t (kTypeInteger | log2Of (width)));
        appendBigEndian (uint64_t (number), width);
    }

    void writeDouble (uint8_t type, double number)
    {
        uint64_t bits = 0;
        std::memcpy (&bits, &number, sizeof bits);
        out.push_back (uint8_t (type | kDoubleWidth));
        appendBigEndian (bits, 8);
    }

    // Counts up to 14 fit in the marker, and 15 is the sign that an integer object follows. An
    // ASCII string of 14 characters starts with 0x5E, one of 15 with 0x5F 0x10 0x0F.
    void writeMarker (uint8_t type, uint64_t count)
    {
        if (count < kCountFollows)
        {
            out.push_back (uint8_t (type | count));
            return;
        }
        out.push_back (uint8_t (type | kCountFollows));
        writeInteger (int64_t (count));
    }

    void writeReferences (size_t first, size_t count)
    {
        // The children hold object indexes, and these equal the positions in the offset table
        // because objects are written in numbering order.
        for (size_t i = 0; i < count; ++i)
            appendBigEndian (children[first + i], referenceWidth);
    }

    void appendBigEndian (uint64_t number, uint8_t width)
    {
        // The shift has to be signed: it drops below zero to end the loop. For 0x012C in two
        // bytes, the shifts 8 and 0 give 0x01 and 0x2C.
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
            out.push_back (uint8_t (number >> shift));
    }

    static void storeBigEndian (uint8_t* at, uint64_t number)
    {
        for (int i = 0; i < 8; ++i)
            at[i] = uint8_t (number >> (56 - 8 * i));
    }

    const uint32_t maxDepth;
    std::vector<uint8_t>& out;
    std::vector<Object> objects;
    std::vector<uint64_t> children;
    // The keys are views into the caller's strings, which avoids copying them but ties the map to
    // the lifetime of the property list.
    std::unordered_map<std::string_view, uint64_t> strings;
    std::unordered_map<const void*, uint64_t> containers;
    struct ScalarKey
    {
        uint8_t kind;
        uint64_t bits;
        bool operator== (const ScalarKey& other) const { return kind == other.kind && bits == other.bits; }
    };
    struct ScalarHash
    {
        size_t operator() (const ScalarKey& key) const noexcept
        {
            // Equal keys give equal hashes; different keys that collide are told apart by
            // operator==.
            return std::hash<uint64_t> () (key.bits * 0x9E3779B97F4A7C15ull + key.kind);
        }
    };
    std::unordered_map<ScalarKey, uint64_t, ScalarHash> scalars;
    std::vector<uint16_t> units;
    uint8_t referenceWidth {1};
    // Covers the header, the trailer and an upper bound for the objects, but not the offset table.
    // It only sizes the reservation, so the output may still grow beyond it.
    size_t estimatedSize {kHeaderSize + kTrailerSize};
};

bool writeBinaryPropertyList (const PropertyList& value, uint32_t maxDepth, std::vector<uint8_t>& bytes,
                              const char*& reason)
{
    BinaryPropertyListWriter writer (maxDepth, bytes);
    const bool written = writer.write (value);
    reason = writer.reason;
    return written;
}

//------------------------------------------------------------------------
namespace {

// Reads one property list from bytes that the caller keeps alive. Each container is stored by
// object index once it is complete, so later references to it need no second parse.
class BinaryPropertyListReader
{
public:
    BinaryPropertyListReader (const uint8_t* bytes, size_t length, uint32_t maxDepth)
    : bytes (bytes), length (length), maxDepth (maxDepth)
    {}

    bool read (PropertyList& out)
    {
        if (length < kHeaderSize + kTrailerSize || std::memcmp (bytes, kHeader, kHeaderSize) != 0)
            return false;
        const uint8_t* trailer = bytes + length - kTrailerSize;
        offsetWidth = trailer[6];
        referenceWidth = trailer[7];
        objectCount = bigEndian (trailer + 8, 8);
        const uint64_t root = bigEndian (trailer + 16, 8);
        tableOffset = bigEndian (trailer + 24, 8);
        // The order matters: the width is checked before it divides, and the table offset before
        // it is subtracted. Requiring the root to be below the count also refuses an empty table.
        // Comparing the count with a quotient avoids a product that could overflow, and afterwards
        // every table entry is known to lie before the trailer.
        if (!validWidth (offsetWidth) || !validWidth (referenceWidth) || root >= objectCount ||
            tableOffset < kHeaderSize || tableOffset > length - kTrailerSize ||
            objectCount > (length - kTrailerSize - tableOffset) / offsetWidth)
            return false;
        // The output is assigned only once the root has been read completely, so a failure leaves
        // it unchanged.
        return readObject (root, 0, out);
    }

private:
    static bool validWidth (uint8_t width) { return width >= 1 && width <= 8; }

    static uint64_t bigEndian (const uint8_t* at, size_t width)
    {
        uint64_t number = 0;
        for (size_t i = 0; i < width; ++i)
            number = (number << 8) | at[i];
        return number;
    }

    // Whether `count` bytes from `position` lie within the objects.
    bool fits (uint64_t position, uint64_t count) const
    {
        // Subtracting after the first test avoids the overflow that position + count could have
        // with a huge count from the data.
        return position <= tableOffset && count <= tableOffset - position;
    }

    bool offsetOf (uint64_t index, uint64_t& position) const
    {
        if (index >= objectCount)
            return false;
        position = bigEndian (bytes + tableOffset + index * offsetWidth, offsetWidth);
        // Objects lie between the header and the table, so after this check the marker byte at
        // `position` can be read without another test.
        return position >= kHeaderSize && position < tableOffset;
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
        // The low nibble is an exponent: 0x11 announces two bytes. Exponents above 3 are refused,
        // as a count must fit in 64 bits.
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
            case kTypeInteger:
                // Capping the exponent at 5 gives at most 32 bytes, a width that readInteger
                // refuses, so larger exponents need no case of their own.
                return readInteger (position + 1, size_t (1) << std::min<uint8_t> (low, 5), out);
            case kTypeReal:
                return readReal (position + 1, low, out);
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
            {
                uint64_t count = 0;
                if (!countOf (position, count) || !fits (position, count))
                    return false;
                out = PropertyList::data (bytes + position, size_t (count));
                return true;
            }
            case kTypeAsciiString:
            case kTypeUtf16String:
            {
                std::string text;
                if (!readString (position, text))
                    return false;
                out = PropertyList::string (std::move (text));
                return true;
            }
            case kTypeArray:
            // A set is read as an array, so its elements keep their stored order.
            case kTypeSet:
            case kTypeDictionary:
                // The root starts at depth 0, so a container at the top has depth 1, counted as in
                // the writer. With a maximum of 1, an array of numbers is read but an array within
                // an array is refused.
                return readContainer (index, position, depth + 1, out);
            default:
                return false;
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
            // Sixteen bytes of 0xFF give -1: the upper half only extends the sign of the lower. If
            // the upper half is all ones but the lower half has its top bit clear, the number is
            // below the signed 64-bit range and is refused.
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
        // A four-byte float is accepted too and widened to double, although the writer produces
        // only eight-byte reals.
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

    // Expects `position` at the marker of a string object; both callers check the type first.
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
            // The bytes are checked as UTF-8, not as strict ASCII, so a string with this marker
            // may also hold multi-byte characters.
            if (!isValidUtf8 (first, size_t (count)))
                return false;
            text.assign (first, size_t (count));
            return true;
        }
        // Dividing the limit first keeps 2 * count from wrapping around.
        if (count > tableOffset / 2 || !fits (position, 2 * count))
            return false;
        text.reserve (size_t (count));
        return appendUtf8FromUtf16BigEndian (bytes + position, size_t (count), text);
    }

    // A key must be a string object; a reference to any other type makes the whole read fail.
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
        // This limit also ends reference cycles. A container that refers to itself is not in the
        // map until it is complete, so the recursion goes deeper until it is refused here.
        if (depth > maxDepth)
            return false;
        const auto known = containers.find (index);
        if (known != containers.end ())
        {
            out = known->second;
            return true;
        }
        const bool isDictionary = (bytes[position] & 0xF0) == kTypeDictionary;
        uint64_t count = 0;
        if (!countOf (position, count))
            return false;
        const uint64_t referenceCount = isDictionary ? 2 * count : count;
        // The doubled count above may have wrapped, so the plain count is tested first. The two
        // limits also bound the final product and the memory reserved for array items, since each
        // item must have a reference in the data.
        if (count > tableOffset || referenceCount > tableOffset / referenceWidth ||
            !fits (position, referenceCount * referenceWidth))
            return false;
        const uint8_t* references = bytes + position;
        const auto reference = [&] (uint64_t i) { return bigEndian (references + i * referenceWidth, referenceWidth); };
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
                // The keys' references come first, so the value of entry i is at count + i. With
                // two entries, key 0 pairs with reference 2.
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
        // Stored only after all children have been read, so a later reference never finds a
        // half-filled container.
        containers.emplace (index, out);
        return true;
    }

    const uint8_t* bytes;
    const size_t length;
    const uint32_t maxDepth;
    uint8_t offsetWidth {0};
    uint8_t referenceWidth {0};
    uint64_t objectCount {0};
    uint64_t tableOffset {0};
    // Containers already read, shared by every later reference.
    std::unordered_map<uint64_t, PropertyList> containers;
};

} // namespace

bool readBinaryPropertyList (const uint8_t* bytes, size_t length, uint32_t maxDepth, PropertyList& out)
{
    return BinaryPropertyListReader (bytes, length, maxDepth).read (out);
}

} // namespace platform
