// Foundation's NSPropertyListSerialization: property lists to bytes and back.
//
// Writes the binary format (version 1.0, "bplist00") and the XML format;
// reads every format the underlying parser knows, which are those two.
// Failures give nil (or a null PropertyList) and, when asked for, an NSError
// in NSCocoaErrorDomain; nothing is thrown and nothing is printed.
#pragma once

#include "platform/foundation.h"
#include "platform/propertylist.h"

namespace Pelmora::platform {

using NSPropertyListFormat = NSUInteger;
constexpr NSPropertyListFormat NSPropertyListOpenStepFormat = 1;
constexpr NSPropertyListFormat NSPropertyListXMLFormat_v1_0 = 100;
constexpr NSPropertyListFormat NSPropertyListBinaryFormat_v1_0 = 200;

// Mutability options of a read (NSPropertyListMutabilityOptions). A
// PropertyList is a value that its owner may change freely, so every option
// gives the same result.
using NSPropertyListReadOptions = NSUInteger;
constexpr NSPropertyListReadOptions NSPropertyListImmutable = 0;
constexpr NSPropertyListReadOptions NSPropertyListMutableContainers = 1;
constexpr NSPropertyListReadOptions NSPropertyListMutableContainersAndLeaves = 2;

// Write options are reserved; pass 0.
using NSPropertyListWriteOptions = NSUInteger;

inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";
constexpr NSInteger NSPropertyListReadCorruptError = 3840;
constexpr NSInteger NSPropertyListReadUnknownVersionError = 3841;
constexpr NSInteger NSPropertyListWriteInvalidError = 3852;

class NSPropertyListSerialization
{
public:
    // +dataWithPropertyList:format:options:error:. Serialises `plist` in
    // `format` (binary or XML). As the real call, the binary format holds
    // every string (NUL characters included), every integer of NSNumber
    // (unsigned 64-bit ones above INT64_MAX too, as 128-bit integers), UIDs,
    // and containers shared by several values once. A null value, a null
    // inside a container, a string or key that is not valid UTF-8, nesting
    // deeper than the format's limit below, or another format (OpenStep
    // cannot be written) give nil and NSPropertyListWriteInvalidError.
    // Knowingly different, for XML only (written by libplist 2.2): strings
    // and keys with NUL characters, dates outside the years 1 to 9999
    // are refused the same way, and an integer above INT64_MAX read from
    // XML comes back in two's complement (libplist 2.2 cannot tell it from a
    // negative one).
    static StrongRef<NSData> dataWithPropertyList (const PropertyList& plist, NSPropertyListFormat format,
                                                   NSPropertyListWriteOptions options, StrongRef<NSError>* error);

    // +propertyListWithData:options:format:error:. Parses binary or XML
    // property-list bytes. `format`, when not null, receives the format
    // found. Bytes that are not a property list this reader accepts give a
    // null PropertyList and NSPropertyListReadCorruptError
    // (NSPropertyListReadUnknownVersionError for a binary list of another
    // version). Safe on arbitrary bytes: a binary list is checked for
    // cycles, for nesting deeper than kMaxBinaryNestingDepth and for an
    // expansion beyond a bound before it is read, and XML for nesting deeper
    // than kMaxNestingDepth. A container that a binary list shares between
    // several places is read once and shared, as the real reader does.
    // Knowingly different: the OpenStep format is not read.
    static PropertyList propertyListWithData (const NSData* data, NSPropertyListReadOptions options,
                                              NSPropertyListFormat* format, StrongRef<NSError>* error);

    // Containers may nest this deep, the top level counting as 1: in XML,
    // which libplist 2.2 parses and frees recursively, and in the binary
    // format, which this library writes and reads itself. Writing, reading,
    // comparing and freeing are recursive, so the binary limit is what fits
    // a 512 KiB thread stack (macOS's default for secondary threads, on
    // which hosts may save and restore state) with room to spare.
    static constexpr uint32_t kMaxNestingDepth = 512;
    static constexpr uint32_t kMaxBinaryNestingDepth = 1024;
};

} // namespace Pelmora::platform
