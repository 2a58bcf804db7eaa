// The bounded chunked read and the complete write of the component state,
// over streams with the habits hosts' streams have.
#include "processor/statestream.h"

#include "teststream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <ostream>
#include <string>

namespace Pelmora::StateTests {
namespace {

using namespace Steinberg;

// The values run 1, 2 up to 255, then wrap to 0, so a byte lost or repeated on the way shifts
// everything after it and fails the comparison.
std::vector<uint8_t> countingBytes (size_t count)
{
    std::vector<uint8_t> bytes (count);
    std::iota (bytes.begin (), bytes.end (), uint8_t (1));
    return bytes;
}

struct ReadCase
{
    const char* name;
    size_t held;     // bytes in the stream
    int32 announced; // the length asked for
    // Written in the cases as {bytes per call, write capacity, reported count}. An empty pair of
    // braces leaves that habit off, so {3, {}, {}} only cuts each read to three bytes.
    StreamHabits habits;
    size_t expected; // bytes that must arrive, the stream's first ones
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Without it a failure would print the struct as raw bytes.
void PrintTo (const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

// The result becomes part of the test's name, so each case name has to be unique in its suite and
// made of letters, digits or underscores; a space or hyphen is refused.
std::string readCaseName (const ::testing::TestParamInfo<ReadCase>& info)
{
    return info.param.name;
}

class ReadStateBytes : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P (ReadStateBytes, DeliversWhatArrivedAndReadsNothingBeyond)
{
    const ReadCase& c = GetParam ();
    const std::vector<uint8_t> held = countingBytes (c.held);
    TestStream stream (held, c.habits);
    IBStreamer streamer (&stream, kLittleEndian);

    const std::vector<uint8_t> bytes = readStateBytes (streamer, c.announced);

    EXPECT_EQ (bytes, std::vector<uint8_t> (held.begin (), held.begin () + static_cast<std::ptrdiff_t> (c.expected)));
    // A false count changes only the report: the stream has really moved its bytes and its cursor,
    // while the expected length is 0. The position is therefore compared only when the counts are
    // true.
    if (!c.habits.reportedCount)
    {
        EXPECT_EQ (stream.position (), static_cast<int64> (c.expected));
    }
    // position () reads the cursor directly, so any call counted here came from the code under
    // test.
    EXPECT_EQ (stream.seekAndTellCalls (), 0);
}

// The sizes below are built from the reader's own constant, so the cases stay on the chunk edges
// when it changes.
constexpr size_t kChunk = kStateReadChunkSize;

// The chunk cases sit on both sides of an edge. With 3 * kChunk + 100 bytes held and 3 * kChunk +
// 5 announced, three full chunks and 5 bytes must arrive and 95 stay unread. With 2 * kChunk + 9
// held and four chunks announced, the third chunk ends after 9 bytes and those 9 must still be
// delivered.
INSTANTIATE_TEST_SUITE_P (
    Streams, ReadStateBytes,
    ::testing::Values (
        ReadCase {"exact", 300, 300, {}, 300}, ReadCase {"bytesAfterTheBlobLeftUnread", 300, 200, {}, 200},
        ReadCase {"streamShorterThanAnnounced", 40, 100, {}, 40}, ReadCase {"emptyStream", 0, 100, {}, 0},
        ReadCase {"nothingAnnounced", 50, 0, {}, 0}, ReadCase {"negativeLength", 50, -7, {}, 0},
        ReadCase {"oneChunkExactly", kChunk, int32 (kChunk), {}, kChunk},
        ReadCase {"oneByteMoreThanAChunk", kChunk + 1, int32 (kChunk + 1), {}, kChunk + 1},
        ReadCase {"severalChunksThenTrailingBytes", 3 * kChunk + 100, int32 (3 * kChunk + 5), {}, 3 * kChunk + 5},
        ReadCase {"severalChunksCutShort", 2 * kChunk + 9, int32 (4 * kChunk), {}, 2 * kChunk + 9},
        ReadCase {"threeBytesPerRead", 1000, 1000, {3, {}, {}}, 1000},
        ReadCase {"oneBytePerReadAcrossAChunk", kChunk + 2, int32 (kChunk + 2), {1, {}, {}}, kChunk + 2},
        ReadCase {"streamReportsMoreThanAsked", 100, 100, {{}, {}, 1000}, 0},
        ReadCase {"streamReportsNegativeCount", 100, 100, {{}, {}, -1}, 0}),
    readCaseName);

TEST (ReadStateBytesMemory, FollowsTheBytesThatArriveNotTheAnnouncedLength)
{
    TestStream stream (countingBytes (10));
    IBStreamer streamer (&stream, kLittleEndian);

    // The largest int32, about 2 GB, announced over a stream of ten bytes.
    const std::vector<uint8_t> bytes = readStateBytes (streamer, 0x7FFFFFFF);

    EXPECT_EQ (bytes, countingBytes (10));
    // Reserving the announced length up front would return the right bytes too; only the capacity
    // shows the difference.
    EXPECT_LE (bytes.capacity (), kChunk);
    // One read that brought the bytes, one that found the stream empty.
    EXPECT_EQ (stream.readCalls (), 2);
}

struct WriteCase
{
    const char* name;
    size_t blobSize;
    StreamHabits habits;
    bool complete;   // the expected answer
    size_t expected; // the blob's first bytes that the stream must hold
};

void PrintTo (const WriteCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string writeCaseName (const ::testing::TestParamInfo<WriteCase>& info)
{
    return info.param.name;
}

class WriteStateBytes : public ::testing::TestWithParam<WriteCase>
{
};

TEST_P (WriteStateBytes, SucceedsOnlyWhenTheStreamTookEveryByte)
{
    const WriteCase& c = GetParam ();
    const std::vector<uint8_t> blob = countingBytes (c.blobSize);
    TestStream stream (c.habits);
    IBStreamer streamer (&stream, kLittleEndian);

    EXPECT_EQ (writeStateBytes (streamer, blob), c.complete);

    // With a false count the stream has taken bytes although the write must be answered with
    // false, so what it holds is not compared and the expected size of those cases goes unused.
    if (!c.habits.reportedCount)
    {
        EXPECT_EQ (stream.bytes (),
                   std::vector<uint8_t> (blob.begin (), blob.begin () + static_cast<std::ptrdiff_t> (c.expected)));
    }
    EXPECT_EQ (stream.seekAndTellCalls (), 0);
}

// In stopsAcceptingWhileTrickling fifteen calls of 64 bytes fill 960, the next finds room for only
// 40, and a further one moves 0, which must end the write with false. In acceptsExactlyTheBlob the
// stream is full after the last byte, which still counts as success.
INSTANTIATE_TEST_SUITE_P (
    Streams, WriteStateBytes,
    ::testing::Values (WriteCase {"whole", 5000, {}, true, 5000}, WriteCase {"empty", 0, {}, true, 0},
                       WriteCase {"fewBytesPerWrite", 5000, {7, {}, {}}, true, 5000},
                       WriteCase {"oneBytePerWrite", 300, {1, {}, {}}, true, 300},
                       WriteCase {"stopsAcceptingHalfway", 5000, {{}, 2500, {}}, false, 2500},
                       WriteCase {"stopsAcceptingWhileTrickling", 5000, {64, 1000, {}}, false, 1000},
                       WriteCase {"acceptsNothing", 5000, {{}, 0, {}}, false, 0},
                       WriteCase {"acceptsExactlyTheBlob", 5000, {{}, 5000, {}}, true, 5000},
                       WriteCase {"reportsMoreThanAsked", 100, {{}, {}, 1000}, false, 0},
                       WriteCase {"reportsNegativeCount", 100, {{}, {}, -3}, false, 0}),
    writeCaseName);

// The length field, over whole and trickling streams.
TEST (StateLength, ReadsFourLittleEndianBytesHoweverTheyArrive)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> held;
        StreamHabits habits;
        bool complete;
        int32 length;
    };
    // 0x10, 0x27 is 0x2710, or 10000, with the low byte first. The fifth byte of the first case
    // belongs to whatever follows the length and must stay unread.
    const Case cases[] {
        {"positive", {0x78, 0x56, 0x34, 0x12, 0xFF}, {}, true, 0x12345678},
        {"negative", {0xFE, 0xFF, 0xFF, 0xFF}, {}, true, -2},
        {"largest", {0xFF, 0xFF, 0xFF, 0x7F}, {}, true, 0x7FFFFFFF},
        {"oneBytePerRead", {0x10, 0x27, 0x00, 0x00}, {1, {}, {}}, true, 10000},
        {"threeBytesOnly", {0x10, 0x27, 0x00}, {}, false, 0},
        {"empty", {}, {}, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestStream stream (c.held, c.habits);
        IBStreamer streamer (&stream, kLittleEndian);
        // A value that no case expects, so the 0 wanted after a failed read proves that the call
        // set it.
        int32 length = -12345;
        EXPECT_EQ (readStateLength (streamer, length), c.complete);
        EXPECT_EQ (length, c.length);
        // A field cut short is still consumed: with three bytes held the position ends at 3, and
        // with five it ends at 4.
        EXPECT_EQ (stream.position (), int64 (std::min<size_t> (c.held.size (), 4)));
    }
}

TEST (StateLength, WritesFourLittleEndianBytesOrSaysItCouldNot)
{
    struct Case
    {
        const char* name;
        StreamHabits habits;
        bool complete;
        std::vector<uint8_t> expected;
    };
    const Case cases[] {
        {"whole", {}, true, {0x00, 0x01, 0x02, 0x83}},
        {"oneBytePerWrite", {1, {}, {}}, true, {0x00, 0x01, 0x02, 0x83}},
        {"takesThreeBytes", {{}, 3, {}}, false, {0x00, 0x01, 0x02}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestStream stream (c.habits);
        IBStreamer streamer (&stream, kLittleEndian);
        // The four bytes all differ, so any wrong order shows, and the top one makes the int32
        // negative. A failed write leaves the bytes already taken in the stream, as the third case
        // expects.
        EXPECT_EQ (writeStateLength (streamer, int32 (0x83020100)), c.complete);
        EXPECT_EQ (stream.bytes (), c.expected);
    }
}

TEST (WriteStateBytesPosition, WritesFromTheCurrentPosition)
{
    const std::vector<uint8_t> prefix {0xAA, 0xBB, 0xCC};
    TestStream stream (prefix);
    // The constructor leaves the cursor at 0, where the five new bytes would overwrite the prefix.
    stream.placeAt (static_cast<int64> (prefix.size ()));
    IBStreamer streamer (&stream, kLittleEndian);

    ASSERT_TRUE (writeStateBytes (streamer, countingBytes (5)));

    // The extra parentheses keep the macro from splitting its argument at the commas in the
    // braces.
    EXPECT_EQ (stream.bytes (), (std::vector<uint8_t> {0xAA, 0xBB, 0xCC, 1, 2, 3, 4, 5}));
    EXPECT_EQ (stream.seekAndTellCalls (), 0);
}

} // namespace
} // namespace Pelmora::StateTests
