// Writing binary property lists (binarypropertylist.h).
#include "binarypropertylist.h"

#include "binarypropertylistformat.h"
#include "utf8text.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

namespace Pelmora::platform {

using namespace BinaryPropertyListFormat;

namespace {

// Integers, UIDs and counts take 1, 2, 4 or 8 bytes.
uint8_t widthFor (uint64_t largest)
{
    // A size with no exact fit rounds up: 0x10000 needs three bytes but gets 4.
    return largest <= 0xFF ? 1 : largest <= 0xFFFF ? 2 : largest <= 0xFFFFFFFF ? 4 : 8;
}

// References and offsets take as many bytes as the largest needs, 1 to 8.
uint8_t bytesFor (uint64_t largest)
{
    // Starts at 1, so zero still takes a byte. The test for 8 comes first and keeps the shift
    // below 64 bits. For 0x10000 the shifts by 8 and 16 leave something and the shift by 24 does
    // not, giving 3.
    uint8_t bytes = 1;
    while (bytes < 8 && (largest >> (8 * bytes)) != 0)
        ++bytes;
    return bytes;
}

// Meant for the results of widthFor only; any width other than 1, 2 or 4 yields 3.
uint8_t log2Of (uint8_t width)
{
    return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
}

} // namespace

// Numbers every object in the order it is first met, the top level first,
// then writes them in that order.
class BinaryPropertyListWriter
{
public:
    BinaryPropertyListWriter (uint32_t depthLimit, std::vector<uint8_t>& bytes) : maxDepth (depthLimit), out (bytes)
    {
    }

    // Two passes are needed because the width of a reference depends on the final number of
    // objects. Numbering is also where every refusal happens, so on failure the caller's bytes are
    // still untouched. The maps and lists are not reset, so one writer serves one call.
    bool write (const PropertyList& root)
    {
        uint64_t rootIndex = 0;
        if (!number (root, 1, rootIndex))
            return false;
        // The largest reference is the last index, not the count: 256 objects still fit one byte,
        // 257 need two. Numbering has added at least one object, so the subtraction cannot wrap.
        referenceWidth = bytesFor (objects.size () - 1);
        out.clear ();
        out.reserve (estimatedSize);
        out.insert (out.end (), kHeader, kHeader + kHeaderSize);
        std::vector<uint64_t> offsets;
        offsets.reserve (objects.size ());
        for (const Object& object : objects)
        {
            // Offsets count from the start of the output, header included, which holds because the
            // buffer was cleared first.
            offsets.push_back (out.size ());
            writeObject (object);
        }
        const uint64_t tableOffset = out.size ();
        // The table lies behind all objects, so a width that holds its offset holds every entry in
        // it.
        const uint8_t offsetWidth = bytesFor (tableOffset);
        for (const uint64_t offset : offsets)
            appendBigEndian (offset, offsetWidth);
        uint8_t trailer[kTrailerSize] = {};
        trailer[6] = offsetWidth;
        trailer[7] = referenceWidth;
        storeBigEndian (trailer + 8, objects.size ());
        storeBigEndian (trailer + 16, rootIndex);
        storeBigEndian (trailer + 24, tableOffset);
        out.insert (out.end (), trailer, trailer + kTrailerSize);
        return true;
    }

    // Stays null unless something fails. It points to string literals, so it may be kept after the
    // writer is gone.
    const char* reason {nullptr};

private:
    // A value, or a dictionary key (value null); containers list the indexes
    // of their children in `children`, from `firstChild` on.
    struct Object
    {
        // Both pointers borrow from the caller's tree, which must stay alive and unchanged until
        // writing ends.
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
            case PropertyList::Kind::Null: return fail ("property lists cannot contain null");
            case PropertyList::Kind::String: return numberString (value.asString (), &value, nullptr, index);
            case PropertyList::Kind::Dictionary:
            case PropertyList::Kind::Array: return numberContainer (value, depth, index);
            case PropertyList::Kind::Data:
                // Data is not looked up first, so two equal blocks are written as two objects.
                index = add ({&value, nullptr, 0});
                estimatedSize += 10 + value.asData ().size ();
                return true;
            default: return numberScalar (value, index);
        }
    }

    // Equal numbers, dates and UIDs are one object, as CoreFoundation
    // writes them (a state of many parameters holds many equal values).
    bool numberScalar (const PropertyList& value, uint64_t& index)
    {
        // Doubles are compared by their bits, not by value: 0.0 and -0.0 stay separate objects,
        // while a NaN matches another with the same bits.
        uint64_t bits = 0;
        if (value.isReal ())
        {
            const double number = value.asReal ();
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
        // One marker and at most 16 bytes, the size of an unsigned integer.
        estimatedSize += 17;
        return true;
    }

    bool numberString (const std::string& text, const PropertyList* value, const std::string* key, uint64_t& index)
    {
        // Keys and string values share this map, so a text used as both is one object. A text
        // found here has already passed the UTF-8 check.
        const auto known = strings.find (text);
        if (known != strings.end ())
        {
            index = known->second;
            return true;
        }
        if (!isValidUtf8 (text.data (), text.size ()))
            return fail (key ? "keys must be valid UTF-8" : "strings must be valid UTF-8");
        index = add ({value, key, 0});
        // The map holds a view, not a copy, so `text` must belong to the tree and never be a
        // temporary.
        strings.emplace (text, index);
        // A UTF-8 byte yields at most one two-byte UTF-16 unit; the 10 covers a marker and a count
        // that follows it.
        estimatedSize += 2 * text.size () + 10;
        return true;
    }

    bool numberContainer (const PropertyList& value, uint32_t depth, uint64_t& index)
    {
        // The top level has depth 1, so a limit of 1 admits one container with no container inside
        // it.
        if (depth > maxDepth)
            return fail ("containers nest too deeply");
        // Containers are matched by this pointer alone; their contents are not compared.
        const void* identity = value.containerIdentity ();
        const auto known = containers.find (identity);
        if (known != containers.end ())
        {
            index = known->second;
            return true;
        }
        index = add ({&value, nullptr, 0});
        // The whole run of slots is claimed before descending, because nested containers append
        // their own runs to the same vector. The slots are then filled by index, since that growth
        // can move the elements.
        const size_t first = children.size ();
        const size_t count = value.isDictionary () ? 2 * value.size () : value.size ();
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
                // Keys fill the first half of the run and values the second. With {"a": 1, "b":
                // "a"} at the top, the dictionary is object 0, "a" is 1, the number is 2 and "b"
                // is 3; the slots become 1, 3, 2, 1.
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
        // Recorded last, so a container found in the map has all its slots filled.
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
        // Must come first: an object made from a key has no value to dereference.
        if (object.key)
            return writeString (*object.key);
        const PropertyList& value = *object.value;
        switch (value.kind ())
        {
            case PropertyList::Kind::Dictionary:
                // The count is of entries, while the references are twice as many: 3 entries are
                // followed by 6 references.
                writeMarker (kTypeDictionary, value.size ());
                return writeReferences (object.firstChild, 2 * value.size ());
            case PropertyList::Kind::Array:
                writeMarker (kTypeArray, value.size ());
                return writeReferences (object.firstChild, value.size ());
            case PropertyList::Kind::String: return writeString (value.asString ());
            case PropertyList::Kind::Integer:
                // Eight-byte integers are read as signed in this format, so 2^64 - 1 in eight
                // bytes would come back as -1.
                if (value.isUnsignedInteger ())
                {
                    // 128 bits, the upper half zero.
                    out.push_back (kTypeInteger | kInteger128Width);
                    appendBigEndian (0, 8);
                    return appendBigEndian (value.asUnsignedInteger (), 8);
                }
                return writeInteger (value.asInteger ());
            case PropertyList::Kind::Real: return writeDouble (kTypeReal, value.asReal ());
            case PropertyList::Kind::Date: return writeDouble (kTypeDate, value.asDate ().secondsSinceReferenceDate);
            case PropertyList::Kind::Boolean: out.push_back (value.asBoolean () ? kTrue : kFalse); return;
            case PropertyList::Kind::Data:
            {
                const PropertyList::Data& bytes = value.asData ();
                writeMarker (kTypeData, bytes.size ());
                out.insert (out.end (), bytes.begin (), bytes.end ());
                return;
            }
            case PropertyList::Kind::Uid:
            {
                const uint8_t width = widthFor (value.asUid ());
                // A UID's marker holds the width minus one, unlike an integer's, which holds its
                // logarithm: four bytes give 3 here and 2 there.
                out.push_back (uint8_t (kTypeUid | (width - 1)));
                return appendBigEndian (value.asUid (), width);
            }
            case PropertyList::Kind::Null: return; // refused while numbering
        }
    }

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
        // The buffer is reused between strings and appendUtf16 adds to it, so it must be emptied
        // first. The count written is of units, not bytes or characters: one character beyond
        // U+FFFF counts as 2 and takes four bytes.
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
        // 200 becomes the single byte 0xC8, while -1 becomes eight bytes of 0xFF.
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

    void writeMarker (uint8_t type, uint64_t count)
    {
        // A count equal to kCountFollows must take the long form too, as that value in the marker
        // announces a separate count.
        if (count < kCountFollows)
        {
            out.push_back (uint8_t (type | count));
            return;
        }
        out.push_back (uint8_t (type | kCountFollows));
        // The count is a complete integer with its own marker: 300 gives an integer marker for two
        // bytes, then 0x01 0x2C.
        writeInteger (int64_t (count));
    }

    void writeReferences (size_t first, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            appendBigEndian (children[first + i], referenceWidth);
    }

    void appendBigEndian (uint64_t number, uint8_t width)
    {
        // The shift is signed so that the loop can end below zero. 0x1234 in two bytes gives 0x12,
        // then 0x34; higher bytes than `width` allows are dropped, so callers must pick a
        // sufficient width.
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
    // An object's position here is its number in references and in the offset table.
    std::vector<Object> objects;
    std::vector<uint64_t> children;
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
            // Adding the kind sets apart equal bits of different kinds; operator== settles any
            // collision that remains.
            return std::hash<uint64_t> () (key.bits * 0x9E3779B97F4A7C15ull + key.kind);
        }
    };
    std::unordered_map<ScalarKey, uint64_t, ScalarHash> scalars;
    std::vector<uint16_t> units;
    uint8_t referenceWidth {1};
    // Only a hint for reserving memory; the output grows as needed if it falls short.
    size_t estimatedSize {kHeaderSize + kTrailerSize};
};

bool writeBinaryPropertyList (const PropertyList& value, uint32_t maxDepth, std::vector<uint8_t>& bytes,
                              const char*& reason)
{
    BinaryPropertyListWriter writer (maxDepth, bytes);
    const bool written = writer.write (value);
    // Null after success, so it also clears a message the caller had from before.
    reason = writer.reason;
    return written;
}

} // namespace Pelmora::platform
