/*
 * Turns property lists into NSData and back, in the binary and the XML format. The two public
 * methods catch running out of memory and leave the work to serialise and parse, which choose the
 * format's path: by the caller's argument when writing, by the first bytes when reading. Both
 * reading paths run a check over the raw bytes before the real parser sees them, and that order
 * must stay. A failure gives null or an empty result, with the cause in `error` when the caller
 * passed one.
 */
#include "platform/propertylistserialization.h"

#include "binarypropertylist.h"
#include "binarypropertylistcheck.h"
#include "libplistconversion.h"
#include "xmlpropertylistcheck.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace Pelmora::platform {

namespace {

constexpr char kBinaryMagic[] = "bplist";
// Less 1 for the terminating NUL of the literal, which is not part of the data: 7 - 1 = 6 bytes to
// compare.
constexpr size_t kBinaryMagicSize = sizeof (kBinaryMagic) - 1;
constexpr char kNotAPropertyList[] = "The data is not a property list in a format this reader knows.";

void report (StrongRef<NSError>* error, NSInteger code, const std::string& description)
{
    if (error)
        *error = NSError::errorWithDomain (NSCocoaErrorDomain, code, description.c_str ());
}

std::string invalidForFormat (NSPropertyListFormat format, const char* reason)
{
    // snprintf cuts a longer reason to fit and still terminates the text.
    char text[160];
    std::snprintf (text, sizeof text, "Property list invalid for format: %lu (%s)",
                   static_cast<unsigned long> (format), reason);
    return text;
}

// Writes binary lists with the platform's own writer (binarypropertylist.h),
// XML through libplist.
StrongRef<NSData> serialise (const PropertyList& plist, NSPropertyListFormat format, StrongRef<NSError>* error)
{
    // Stays null when a writer fails without naming a cause; the calls to refuse below then use a
    // general text.
    const char* reason = nullptr;
    // Reports and yields null in one step, so that each failing path can be a single return
    // statement.
    const auto refuse = [&] (const char* why) {
        report (error, NSPropertyListWriteInvalidError, invalidForFormat (format, why));
        return nullptr;
    };
    if (format == NSPropertyListBinaryFormat_v1_0)
    {
        std::vector<uint8_t> bytes;
        if (!writeBinaryPropertyList (plist, NSPropertyListSerialization::kMaxBinaryNestingDepth, bytes, reason))
            return refuse (reason ? reason : "unrepresentable value");
        return NSData::dataWithBytesNoCopy (std::move (bytes));
    }
    if (format != NSPropertyListXMLFormat_v1_0)
        return refuse ("this format cannot be written");

    LibplistTree tree = makeXmlLibplistTree (plist, NSPropertyListSerialization::kMaxNestingDepth, reason);
    if (!tree)
        return refuse (reason ? reason : "unrepresentable value");
    // Both start out empty because the result of plist_to_xml is judged by them alone, not by a
    // return value.
    char* text = nullptr;
    uint32_t length = 0;
    plist_to_xml (tree.get (), &text, &length);
    StrongRef<NSData> data;
    if (text && length > 0)
        data = NSData::dataWithBytes (text, length);
    // The text belongs to libplist, so it is freed with libplist's own function, after
    // dataWithBytes has read it and before either return below.
    plist_to_xml_free (text);
    if (!data)
        return refuse ("the writer produced nothing");
    return data;
}

// Parses binary lists with the platform's own reader after the graph check
// (binarypropertylistcheck.h), XML with libplist after a depth check that
// keeps libplist 2.2 from exhausting the stack (xmlpropertylistcheck.h).
PropertyList parse (const uint8_t* bytes, size_t length, NSPropertyListFormat* format, StrongRef<NSError>* error)
{
    constexpr uint32_t kMaxDepth = NSPropertyListSerialization::kMaxNestingDepth;
    constexpr uint32_t kMaxBinaryDepth = NSPropertyListSerialization::kMaxBinaryNestingDepth;
    // libplist takes the length as 32 bits: without this limit, 4294967306 bytes would be passed
    // on as 10. The limit holds for the binary format too.
    if (length == 0 || length > UINT32_MAX)
    {
        report (error, NSPropertyListReadCorruptError,
                length == 0 ? "The data is empty." : "The data is too large for a property list.");
        return {};
    }

    // The length is compared first so that memcmp does not read past shorter data. Whatever does
    // not start with the magic is tried as XML.
    const bool binary = length >= kBinaryMagicSize && std::memcmp (bytes, kBinaryMagic, kBinaryMagicSize) == 0;
    PropertyList result;
    bool complete = false;
    if (binary)
    {
        // Only Valid goes on to the reader; the other results end here with their own error codes.
        switch (checkBinaryPropertyList (bytes, length, kMaxBinaryDepth))
        {
            case BinaryPropertyListCheck::UnknownVersion:
                report (error, NSPropertyListReadUnknownVersionError,
                        "The data is a binary property list of an unknown version.");
                return {};
            case BinaryPropertyListCheck::Corrupt:
                report (error, NSPropertyListReadCorruptError, "The data is a damaged binary property list.");
                return {};
            case BinaryPropertyListCheck::Valid: break;
        }
        complete = readBinaryPropertyList (bytes, length, kMaxBinaryDepth, result);
    }
    else
    {
        const auto* text = reinterpret_cast<const char*> (bytes);
        // When the check refuses, plist_from_xml is not called at all, `complete` stays false and
        // the common error below is reported.
        if (checkXmlPropertyListDepth (text, length, kMaxDepth))
        {
            plist_t root = nullptr;
            // `root` starts null, so if the parser stores no tree, the owner below has nothing to
            // free.
            plist_from_xml (text, static_cast<uint32_t> (length), &root);
            // The check bounds the depth, so plain plist_free is safe.
            const LibplistTree tree (root);
            complete = readLibplistTree (tree.get (), kMaxDepth, result);
        }
    }
    // A reader that gave up may have filled part of `result`, so that is dropped and an empty
    // value returned.
    if (!complete)
    {
        report (error, NSPropertyListReadCorruptError, kNotAPropertyList);
        return {};
    }
    // Written only on success; after an error the caller's variable keeps its old value.
    if (format)
        *format = binary ? NSPropertyListBinaryFormat_v1_0 : NSPropertyListXMLFormat_v1_0;
    return result;
}

} // namespace

// The write options are unnamed and have no effect. Only std::bad_alloc becomes an error object;
// other exceptions would pass through to the caller.
StrongRef<NSData> NSPropertyListSerialization::dataWithPropertyList (
    const PropertyList& plist, NSPropertyListFormat format, NSPropertyListWriteOptions, StrongRef<NSError>* error)
{
    try
    {
        return serialise (plist, format, error);
    }
    catch (const std::bad_alloc&)
    {
        report (error, NSPropertyListWriteInvalidError, "Out of memory while writing a property list.");
        return nullptr;
    }
}

PropertyList NSPropertyListSerialization::propertyListWithData (const NSData* data, NSPropertyListReadOptions,
                                                                NSPropertyListFormat* format,
                                                                StrongRef<NSError>* error)
{
    // Checked here because parse needs the object's bytes; an object of length 0 gets a different
    // message there.
    if (!data)
    {
        report (error, NSPropertyListReadCorruptError, "There is no data to read.");
        return {};
    }
    try
    {
        return parse (static_cast<const uint8_t*> (data->bytes ()), data->length (), format, error);
    }
    catch (const std::bad_alloc&)
    {
        report (error, NSPropertyListReadCorruptError, "Out of memory while reading a property list.");
        return {};
    }
}

} // namespace Pelmora::platform
