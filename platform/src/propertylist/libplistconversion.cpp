#include "libplistconversion.h"

#include "utf8text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace Pelmora::platform {

namespace {

// libplist writes XML dates in whole seconds as "%Y-%m-%dT%H:%M:%SZ" and
// reads them back for the years 1 to 9999: 0001-01-01 and 10000-01-01 in
// seconds since the reference date 2001-01-01.
constexpr double kEarliestXmlDate = -63113904000.0;
constexpr double kEndOfXmlDates = 252423993600.0;

// A one-object binary list holding a date: the marker, then the seconds as a
// big-endian double, then an offset table of one byte and the trailer.
constexpr uint8_t kDateMarker = 0x33;
constexpr size_t kDateObjectOffset = 8;
constexpr size_t kDateOffsetTable = kDateObjectOffset + 9;
constexpr size_t kDateListSize = kDateOffsetTable + 1 + 32;

constexpr char kUidKey[] = "CF$UID";

struct FreeWithFree
{
    void operator() (void* memory) const noexcept { std::free (memory); }
};
using MallocedIterator = std::unique_ptr<void, FreeWithFree>;
using MallocedText = std::unique_ptr<char, FreeWithFree>;

// libplist keeps strings NUL-terminated and converts non-ASCII ones to
// UTF-16 for the binary format, stopping at the first invalid sequence.
bool isWritableText (const std::string& text)
{
    return text.find ('\0') == std::string::npos && isValidUtf8 (text.data (), text.size ());
}

// libplist's own date constructor takes whole seconds and microseconds, and
// its getter truncates to them; a one-object binary list carries the double
// exactly, in both directions.
plist_t makeExactDate (double seconds)
{
    uint8_t list[kDateListSize] = {};
    std::copy_n ("bplist00", 8, list); // the header, without the string's terminator
    uint64_t bits = 0;
    std::memcpy (&bits, &seconds, sizeof bits);
    list[kDateObjectOffset] = kDateMarker;
    for (size_t i = 0; i < 8; ++i)
        list[kDateObjectOffset + 1 + i] = static_cast<uint8_t> (bits >> (56 - 8 * i));
    list[kDateOffsetTable] = kDateObjectOffset;
    uint8_t* trailer = list + kDateOffsetTable + 1;
    trailer[6] = 1;                 // offset size
    trailer[7] = 1;                 // reference size
    trailer[15] = 1;                // object count (bytes 8 to 15)
    trailer[31] = kDateOffsetTable; // offset table offset (bytes 24 to 31)
    plist_t node = nullptr;
    plist_from_bin (reinterpret_cast<const char*> (list), kDateListSize, &node);
    return node;
}

double readExactDate (plist_t node)
{
    char* list = nullptr;
    uint32_t length = 0;
    plist_to_bin (node, &list, &length);
    std::unique_ptr<char, void (*) (char*)> owner (list, plist_to_bin_free);
    if (list && length >= kDateOffsetTable && static_cast<uint8_t> (list[kDateObjectOffset]) == kDateMarker)
    {
        uint64_t bits = 0;
        for (size_t i = 0; i < 8; ++i)
            bits = (bits << 8) | static_cast<uint8_t> (list[kDateObjectOffset + 1 + i]);
        double seconds = 0;
        std::memcpy (&seconds, &bits, sizeof seconds);
        return seconds;
    }
    int32_t wholeSeconds = 0, microseconds = 0;
    plist_get_date_val (node, &wholeSeconds, &microseconds);
    return wholeSeconds + microseconds / 1e6;
}

bool isContainer (plist_t node)
{
    const plist_type type = plist_get_node_type (node);
    return type == PLIST_ARRAY || type == PLIST_DICT;
}

// Calls `visit` with each item of an array or each value of a dictionary.
template <class Visit>
void forEachChild (plist_t node, Visit&& visit)
{
    if (!isContainer (node))
        return;
    const plist_type type = plist_get_node_type (node);
    void* rawIterator = nullptr;
    if (type == PLIST_ARRAY)
        plist_array_new_iter (node, &rawIterator);
    else
        plist_dict_new_iter (node, &rawIterator);
    MallocedIterator iterator (rawIterator);
    for (;;)
    {
        plist_t child = nullptr;
        if (type == PLIST_ARRAY)
            plist_array_next_item (node, iterator.get (), &child);
        else
            plist_dict_next_item (node, iterator.get (), nullptr, &child);
        if (!child || !visit (child))
            return;
    }
}

class TreeBuilder
{
public:
    explicit TreeBuilder (uint32_t depthLimit) : maxDepth (depthLimit) {}

    // `depth` is the number of containers around `value`.
    plist_t build (const PropertyList& value, uint32_t depth)
    {
        switch (value.kind ())
        {
            case PropertyList::Kind::Null: return fail ("property lists cannot contain null");
            case PropertyList::Kind::Dictionary: return buildDictionary (value.asDictionary (), depth);
            case PropertyList::Kind::Array: return buildArray (value.asArray (), depth);
            case PropertyList::Kind::String:
                if (!isWritableText (value.asString ()))
                    return fail ("strings must be valid UTF-8 without NUL characters");
                return plist_new_string (value.asString ().c_str ());
            case PropertyList::Kind::Integer:
                // Stored as the same 64 bits; both formats write them signed.
                return plist_new_uint (static_cast<uint64_t> (value.asInteger ()));
            case PropertyList::Kind::Real: return plist_new_real (value.asReal ());
            case PropertyList::Kind::Boolean: return plist_new_bool (value.asBoolean () ? 1 : 0);
            case PropertyList::Kind::Data:
            {
                const auto& bytes = value.asData ();
                const char* first = bytes.empty () ? "" : reinterpret_cast<const char*> (bytes.data ());
                return plist_new_data (first, bytes.size ());
            }
            case PropertyList::Kind::Uid:
                // libplist writes it as CoreFoundation does in XML: a
                // dictionary holding the number under "CF$UID".
                return plist_new_uid (value.asUid ());
            case PropertyList::Kind::Date:
            {
                const double seconds = value.asDate ().secondsSinceReferenceDate;
                if (!(seconds >= kEarliestXmlDate && seconds < kEndOfXmlDates))
                    return fail ("XML dates must lie within the years 1 to 9999");
                plist_t date = makeExactDate (seconds);
                return date ? date : fail ("the date could not be stored");
            }
        }
        return fail ("unknown kind of value");
    }

    const char* reason {nullptr};

private:
    plist_t buildDictionary (const PropertyList::Dictionary& entries, uint32_t depth)
    {
        if (depth >= maxDepth)
            return fail ("containers nest too deeply");
        LibplistTree dictionary (plist_new_dict ());
        for (const auto& [key, entry] : entries)
        {
            if (!isWritableText (key))
                return fail ("keys must be valid UTF-8 without NUL characters");
            plist_t node = build (entry, depth + 1);
            if (!node)
                return nullptr;
            plist_dict_set_item (dictionary.get (), key.c_str (), node);
        }
        return dictionary.release ();
    }

    plist_t buildArray (const PropertyList::Array& items, uint32_t depth)
    {
        if (depth >= maxDepth)
            return fail ("containers nest too deeply");
        LibplistTree array (plist_new_array ());
        for (const auto& item : items)
        {
            plist_t node = build (item, depth + 1);
            if (!node)
                return nullptr;
            plist_array_append_item (array.get (), node);
        }
        return array.release ();
    }

    plist_t fail (const char* why)
    {
        reason = why;
        return nullptr;
    }

    const uint32_t maxDepth;
};

class TreeReader
{
public:
    explicit TreeReader (uint32_t depthLimit) : maxDepth (depthLimit) {}

    // `depth` is the number of containers around `node`.
    bool read (plist_t node, uint32_t depth, PropertyList& out) const
    {
        switch (plist_get_node_type (node))
        {
            case PLIST_DICT: return depth < maxDepth && readDictionary (node, depth, out);
            case PLIST_ARRAY: return depth < maxDepth && readArray (node, depth, out);
            case PLIST_STRING:
            {
                uint64_t length = 0;
                const char* text = plist_get_string_ptr (node, &length);
                if (!text)
                    length = 0;
                if (!isValidUtf8 (text, length))
                    return false;
                out = PropertyList::string (std::string (text ? text : "", length));
                return true;
            }
            case PLIST_UINT:
            {
                // libplist reports every integer as unsigned 64 bits; negative
                // ones come back in two's complement.
                uint64_t number = 0;
                plist_get_uint_val (node, &number);
                out = PropertyList::integer (static_cast<int64_t> (number));
                return true;
            }
            case PLIST_REAL:
            {
                double number = 0;
                plist_get_real_val (node, &number);
                out = PropertyList::real (number);
                return true;
            }
            case PLIST_BOOLEAN:
            {
                uint8_t flag = 0;
                plist_get_bool_val (node, &flag);
                out = PropertyList::boolean (flag != 0);
                return true;
            }
            case PLIST_DATA:
            {
                uint64_t length = 0;
                const char* bytes = plist_get_data_ptr (node, &length);
                out = PropertyList::data (bytes, bytes ? length : 0);
                return true;
            }
            case PLIST_DATE: out = PropertyList::date (readExactDate (node)); return true;
            case PLIST_UID:
            {
                uint64_t uidValue = 0;
                plist_get_uid_val (node, &uidValue);
                out = PropertyList::uid (uidValue);
                return true;
            }
            default: // anything unknown
                return false;
        }
    }

private:
    bool readDictionary (plist_t node, uint32_t depth, PropertyList& out) const
    {
        void* rawIterator = nullptr;
        plist_dict_new_iter (node, &rawIterator);
        MallocedIterator iterator (rawIterator);
        PropertyList::Dictionary entries;
        for (;;)
        {
            char* rawKey = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item (node, iterator.get (), &rawKey, &item);
            MallocedText key (rawKey);
            if (!item)
                break;
            if (!key)
                return false;
            std::string keyText (key.get ());
            PropertyList entry;
            if (!isValidUtf8 (keyText.data (), keyText.size ()) || !read (item, depth + 1, entry))
                return false;
            // A repeated key keeps its last value. Keys usually arrive sorted,
            // so the end is the right hint.
            entries.insert_or_assign (entries.end (), std::move (keyText), std::move (entry));
        }
        // XML has no UIDs of its own: a dictionary holding only an integer
        // under "CF$UID" is one, as CoreFoundation reads it.
        if (entries.size () == 1 && entries.begin ()->first == kUidKey && entries.begin ()->second.isInteger ())
            out = PropertyList::uid (entries.begin ()->second.asUnsignedInteger ());
        else
            out = PropertyList::dictionary (std::move (entries));
        return true;
    }

    bool readArray (plist_t node, uint32_t depth, PropertyList& out) const
    {
        PropertyList::Array items;
        items.reserve (plist_array_get_size (node));
        bool complete = true;
        forEachChild (node, [&] (plist_t child) {
            items.emplace_back ();
            complete = read (child, depth + 1, items.back ());
            return complete;
        });
        if (!complete)
            return false;
        out = PropertyList::array (std::move (items));
        return true;
    }

    const uint32_t maxDepth;
};

} // namespace

LibplistTree makeXmlLibplistTree (const PropertyList& value, uint32_t maxDepth, const char*& reason)
{
    TreeBuilder builder (maxDepth);
    LibplistTree tree (builder.build (value, 0));
    reason = builder.reason;
    return tree;
}

bool readLibplistTree (plist_t root, uint32_t maxDepth, PropertyList& out)
{
    return root && TreeReader (maxDepth).read (root, 0, out);
}

} // namespace Pelmora::platform
