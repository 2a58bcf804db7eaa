// The transfers of the component state over the host's stream, all from the
// stream's current position and without seeking:
//
//   readStateBytes   reads a blob whose length the stream announced, in
//                    bounded chunks, so that memory follows the bytes that
//                    really arrive and never the announced length (a stream
//                    may announce up to 2^31 - 1 bytes and hold a few);
//   writeStateBytes  writes a whole blob, going on while the stream makes
//                    progress, and says whether all of it was taken;
//   readStateLength, writeStateLength
//                    the 32-bit little-endian length field before the blob,
//                    moved the same way: a stream may move fewer bytes per
//                    call than asked, even fewer than four.
//
// A count the stream reports that it cannot have moved (negative, or more
// than was asked for) ends the transfer like a stream that moved nothing.
#pragma once

#include "base/source/fstreamer.h"

#include <cstdint>
#include <vector>

namespace Pelmora {

// The most a single read asks the stream for, and so the most memory a read
// holds beyond the bytes that have arrived.
constexpr Steinberg::int32 kStateReadChunkSize = 64 * 1024;
// The length field before the blob: a signed 32-bit count, little-endian.
constexpr Steinberg::int32 kStateLengthFieldSize = 4;

// Reads up to `length` bytes. The result holds the bytes that arrived, in
// order: `length` of them when the blob is complete, fewer when the stream
// ran dry. Nothing after the blob is read. May throw std::bad_alloc.
std::vector<uint8_t> readStateBytes (Steinberg::IBStreamer& streamer, Steinberg::int32 length);

// Writes every byte of `bytes`; true only when the stream took all of them.
bool writeStateBytes (Steinberg::IBStreamer& streamer, const std::vector<uint8_t>& bytes);

// The length field: true only when all four bytes moved.
bool readStateLength (Steinberg::IBStreamer& streamer, Steinberg::int32& length);
bool writeStateLength (Steinberg::IBStreamer& streamer, Steinberg::int32 length);

} // namespace Pelmora
