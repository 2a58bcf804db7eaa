// Conversion between PropertyList values and libplist trees (plist_t).
#pragma once

#include "platform/propertylist.h"

#include <plist/plist.h>

#include <cstdint>
#include <memory>

namespace Pelmora::platform {

struct LibplistFree
{
    void operator() (void* node) const noexcept { plist_free (node); }
};
// Owns a libplist tree whose depth is known to be bounded.
using LibplistTree = std::unique_ptr<void, LibplistFree>;

// Builds the libplist tree of `value`, for writing it as XML (the binary
// format does not come this way: binarypropertylist.h). Gives null, with
// `reason` naming the cause, for what XML cannot hold: null, a string or key
// that is not valid UTF-8 or holds a NUL, nesting deeper than `maxDepth`, a
// date outside the years 1 to 9999.
LibplistTree makeXmlLibplistTree (const PropertyList& value, uint32_t maxDepth, const char*& reason);

// Converts a libplist tree. False when it holds what a PropertyList does not
// (a string or key that is not valid UTF-8) or nests deeper than `maxDepth`;
// `out` is then unspecified. The binary format does not come this way
// (binarypropertylist.h); XML does.
bool readLibplistTree (plist_t root, uint32_t maxDepth, PropertyList& out);

} // namespace Pelmora::platform
