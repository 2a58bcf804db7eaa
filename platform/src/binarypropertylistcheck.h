// A check of a binary property list ("bplist00") before it is read.
//
// libplist 2.2 follows object references recursively and copies a shared
// object once per reference. Bytes that nest very deeply would exhaust the
// stack, and a few hundred bytes whose containers refer to each other
// several times per level would expand to more objects than memory holds.
// The check walks the object graph once, without expanding it, and accepts
// only lists that are acyclic, no deeper than a limit, and whose expansion
// stays within a budget that grows with the input's size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

enum class BinaryPropertyListCheck { Valid, UnknownVersion, Corrupt };

// `bytes` must begin with "bplist". `maxDepth` bounds the nesting of
// containers, the top level counting as 1.
BinaryPropertyListCheck checkBinaryPropertyList (const uint8_t* bytes, size_t length,
                                                 uint32_t maxDepth);

} // namespace platform
