// The binary property-list format ("bplist00"), written and read directly
// from and to PropertyList values, without libplist's tree in between.
//
// The writer stores what the format can hold and libplist 2.2 cannot write:
// strings and keys with NUL characters (ASCII strings carry their length,
// others are UTF-16), integers above INT64_MAX (as 128-bit integers, the way
// CoreFoundation writes them) and UIDs. A container shared by several
// values is written once and referred to from each place; strings are
// uniqued, as CoreFoundation does.
//
// The reader expects bytes that checkBinaryPropertyList has accepted
// (acyclic, bounded depth), and still checks every offset, count and
// reference it follows. A container, string or data object that several
// references share is read once and shared by the values that refer to it,
// so sharing costs no expansion (keys are the exception: a dictionary keeps
// its own copy of each).
#pragma once

#include "platform/propertylist.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pelmora::platform {

// Serialises `value`; false, with `reason` naming the cause, for what the
// format cannot hold: null, a string or key that is not valid UTF-8, and
// nesting deeper than `maxDepth` (the top level counting as 1).
bool writeBinaryPropertyList (const PropertyList& value, uint32_t maxDepth, std::vector<uint8_t>& bytes,
                              const char*& reason);

// Parses checked bytes; false when they hold what a PropertyList cannot
// (null, a string that is not valid Unicode, a key that is not a string, an
// integer beyond 64 bits) or are damaged.
bool readBinaryPropertyList (const uint8_t* bytes, size_t length, uint32_t maxDepth, PropertyList& out);

} // namespace Pelmora::platform
