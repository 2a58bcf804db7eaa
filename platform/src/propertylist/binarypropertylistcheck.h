// A check of a binary property list ("bplist00") before it is read.
//
// The reader (binarypropertylist.h) follows object references recursively;
// it reads each shared string, data or container once and shares it, but
// copies a key into every dictionary that has it. Bytes that nest very
// deeply would exhaust the stack, and a few kilobytes whose dictionaries
// share one long key a million times would expand beyond what memory
// holds. The check walks the object graph once, without expanding it, and
// accepts only lists that are acyclic, no deeper than a limit, and whose
// expansion (shared objects counted once) stays within a budget that grows
// with the input's size: at most a small fixed allowance and 64 bytes per
// input byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Pelmora::platform {

enum class BinaryPropertyListCheck
{
    Valid,
    UnknownVersion,
    Corrupt
};

// `bytes` must begin with "bplist". `maxDepth` bounds the nesting of
// containers, the top level counting as 1.
BinaryPropertyListCheck checkBinaryPropertyList (const uint8_t* bytes, size_t length, uint32_t maxDepth);

} // namespace Pelmora::platform
