// A check of XML property-list bytes before libplist parses them.
//
// libplist 2.2 parses XML without recursion, but when it meets an error it
// frees what it has built with plist_free, which recurses once per level:
// a few megabytes of unclosed <array> tags exhaust the stack before any
// result comes back. The check reads the bytes the way libplist's parser
// does (the same tags, comments, processing instructions, DOCTYPE, CDATA
// and quoted attributes, the same end conditions) and accepts them only
// when no container would sit deeper than the limit. Bytes libplist would
// reject for their structure are rejected here as well.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Pelmora::platform {

// `maxDepth` bounds the nesting of containers, the top level counting as 1.
bool checkXmlPropertyListDepth (const char* text, size_t length, uint32_t maxDepth);

} // namespace Pelmora::platform
