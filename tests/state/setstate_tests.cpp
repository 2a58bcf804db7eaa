// setState and setComponentState through the built module, over streams
// good and bad. A blob is handed to the unit only when all of it arrived and
// it holds a dictionary, and a complete blob the unit cannot use is answered
// with kResultFalse; memory follows the bytes that arrive, never the length
// a stream announces; after the blob only a controller section is read, and
// of bytes that are none, only the four its tag would take.
#include "allocationhooks.h"
#include "statefixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <tuple>

namespace Pelmora::StateTests {
namespace {

using namespace Steinberg;
using Pelmora::Test::Allocations::PeakAllocation;
using platform::PropertyList;

// Far above what any case's blob needs, far below an announced length.
constexpr size_t kMaxPeakGrowth = size_t {1024} * 1024;

// Rows in setStateCases fill this in member order, so a member added anywhere but last shifts the
// values after it.
struct SetStateCase
{
    const char* name;
    std::vector<uint8_t> stream;
    tresult result;
    // The state the unit must hold afterwards, applied once; none: the unit
    // keeps its state and was never given one.
    std::optional<PropertyList> applied;
    int64 positionAfter; // where the stream must be left
    // Left out by rows whose stream has the default habits; the row with three bytes per read
    // checks that short reads are put together into a whole blob.
    StreamHabits habits {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SetStateCase; without it a failing case would be printed as raw bytes.
void PrintTo (const SetStateCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<uint8_t> followedBy (std::vector<uint8_t> bytes, const std::vector<uint8_t>& more)
{
    bytes.insert (bytes.end (), more.begin (), more.end ());
    return bytes;
}

std::vector<SetStateCase> setStateCases ()
{
    const std::vector<uint8_t> blob = binaryBlob (savedState ());
    // The length of the blob alone; the field in front takes four more bytes, so a stream read to
    // the end of the blob stands at 4 + n.
    const auto n = int32 (blob.size ());
    const std::vector<uint8_t> first40 (blob.begin (), blob.begin () + 40);
    PropertyList array = PropertyList::array ();
    array.append (savedState ());
    const std::vector<uint8_t> arrayBlob = binaryBlob (array);
    const std::vector<uint8_t> xmlBlob = serialized (savedState (), platform::NSPropertyListXMLFormat_v1_0);
    const std::vector<uint8_t> noise = randomBytes (256, 11);
    std::vector<uint8_t> magicThenNoise = randomBytes (200, 12);
    // Puts the first eight bytes of a real blob, the binary format's header, in front of noise, so
    // that the blob has to be refused by parsing and not by a look at its start.
    std::copy (blob.begin (), blob.begin () + 8, magicThenNoise.begin ());
    std::vector<uint8_t> blobCutShort = blob;
    blobCutShort.pop_back ();

    // Positions tell how far each stream was read. After a zero length the next four bytes are
    // still tried as a controller tag, so zeroLengthThenABlob ends at 8; after a negative length
    // reading stops at 4. A blob that breaks off after some bytes expects kResultOk and an
    // untouched unit, while a full-length blob of noise, or one with an array on top, expects
    // kResultFalse.
    return {
        {"completeBinaryBlob", lengthThen (n, blob), kResultOk, savedState (), 4 + n},
        {"emptyStream", {}, kResultOk, std::nullopt, 0},
        {"twoBytesOfLength", {0x10, 0x00}, kResultOk, std::nullopt, 2},
        {"onlyAZeroLength", {0, 0, 0, 0}, kResultOk, std::nullopt, 4},
        {"zeroLengthThenABlob", lengthThen (0, blob), kResultOk, std::nullopt, 8},
        {"negativeLength", lengthThen (-n, blob), kResultOk, std::nullopt, 4},
        {"mostNegativeLength", lengthThen (INT32_MIN, blob), kResultOk, std::nullopt, 4},
        {"announces100With40BytesOfASavedBlob", lengthThen (100, first40), kResultOk, std::nullopt, 44},
        {"announces100WithNothing", lengthThen (100, {}), kResultFalse, std::nullopt, 4},
        {"blobOneByteShort", lengthThen (n, blobCutShort), kResultOk, std::nullopt, 4 + n - 1},
        // Filled up with zeros to the announced length, these bytes would
        // still parse: only the mend keeps them from the unit.
        {"xmlDictionaryShortOfTheAnnouncedLength", lengthThen (int32 (xmlBlob.size () + 10), xmlBlob), kResultOk,
         std::nullopt, 4 + int64 (xmlBlob.size ())},
        {"announcesTheLargestLengthWith10Bytes", lengthThen (0x7FFFFFFF, randomBytes (10, 13)), kResultOk,
         std::nullopt, 14},
        {"announcesTheLargestLengthWithAWholeBlob", lengthThen (0x7FFFFFFF, blob), kResultOk, std::nullopt, 4 + n},
        {"randomBytes", lengthThen (int32 (noise.size ()), noise), kResultFalse, std::nullopt, 4 + 256},
        {"binaryMagicThenNoise", lengthThen (200, magicThenNoise), kResultFalse, std::nullopt, 4 + 200},
        {"topLevelArray", lengthThen (int32 (arrayBlob.size ()), arrayBlob), kResultFalse, std::nullopt,
         4 + int64 (arrayBlob.size ())},
        {"xmlDictionary", lengthThen (int32 (xmlBlob.size ()), xmlBlob), kResultOk, savedState (),
         4 + int64 (xmlBlob.size ())},
        {"bytesAfterTheBlobThatAreNoControllerSection", followedBy (lengthThen (n, blob), randomBytes (32, 14)),
         kResultOk, savedState (), 4 + n + 4},
        {"blobThenControllerSection",
         followedBy (lengthThen (n, blob),
                     Pelmora::Test::controllerSection (Pelmora::Test::restingControllerBytes ())),
         kResultOk, savedState (), 4 + n + int64 (Pelmora::Test::kControllerSectionSize)},
        {"blobArrivingThreeBytesPerRead", lengthThen (n, blob), kResultOk, savedState (), 4 + n, {3, {}, {}}},
    };
}

// The two ways the state reaches the processor.
enum class EntryPoint
{
    ComponentSetState,
    SetComponentState,
};

// Both calls get the same bytes and share one set of expectations, so a case that fails for only
// one of them shows that the two paths differ.
tresult callEntryPoint (EntryPoint entryPoint, const Pelmora::Test::HostedProcessor& instance, IBStream* stream)
{
    return entryPoint == EntryPoint::ComponentSetState ? instance.instance.component ()->setState (stream)
                                                       : instance.controller->setComponentState (stream);
}

using SetStateParam = std::tuple<SetStateCase, EntryPoint>;

class SetState : public ::testing::TestWithParam<SetStateParam>
{
};

TEST_P (SetState, AnswersAppliesAndReadsAsTheStreamDeserves)
{
    const auto& [c, entryPoint] = GetParam ();
    Pelmora::Test::HostedProcessor instance (holding (defaultState ()), Pelmora::Test::plainClass ());
    ASSERT_NE (instance.unit (), nullptr);
    TestStream stream (c.stream, c.habits);

    tresult result = kInternalError;
    // Started after the instance and the stream are built, so that their setup does not count as
    // growth.
    PeakAllocation peak;
    result = callEntryPoint (entryPoint, instance, &stream);
    // Read before the checks, since the property lists and messages they create would allocate too
    // and could raise the peak.
    const size_t peakGrowth = peak.peakGrowth ();

    EXPECT_EQ (result, c.result);
    // The count tells a unit that was never given a state from one that was given its old state
    // again, which the comparison below cannot.
    EXPECT_EQ (instance.unit ()->fullStateSetCount (), c.applied ? 1 : 0);
    EXPECT_EQ (instance.unit ()->fullState (), c.applied ? *c.applied : defaultState ());
    EXPECT_EQ (stream.position (), c.positionAfter);
    EXPECT_EQ (stream.seekAndTellCalls (), 0);
    // The limit is 1,048,576 bytes against a largest announced length of 2,147,483,647, so a
    // buffer sized from the length field fails here even when the state comes out right.
    EXPECT_LT (peakGrowth, kMaxPeakGrowth) << "memory must follow the bytes in the stream";
}

// GoogleTest wants unique names of letters, digits and underscores, so the entry point is added:
// emptyStream gives emptyStream_setState and emptyStream_setComponentState.
std::string setStateName (const ::testing::TestParamInfo<SetStateParam>& info)
{
    const auto& [c, entryPoint] = info.param;
    return std::string (c.name) + (entryPoint == EntryPoint::ComponentSetState ? "_setState" : "_setComponentState");
}

// Combine pairs each case with both entry points: 20 cases make 40 tests.
INSTANTIATE_TEST_SUITE_P (Streams, SetState,
                          ::testing::Combine (::testing::ValuesIn (setStateCases ()),
                                              ::testing::Values (EntryPoint::ComponentSetState,
                                                                 EntryPoint::SetComponentState)),
                          setStateName);

TEST (SetStateFromPosition, ReadsFromTheStreamsCurrentPosition)
{
    Pelmora::Test::HostedProcessor instance (holding (defaultState ()), Pelmora::Test::plainClass ());
    ASSERT_NE (instance.unit (), nullptr);
    // Bytes that a read from the start would take for the length field; the expected end is 9 + 4
    // + the blob's size.
    const std::vector<uint8_t> prefix = randomBytes (9, 15);
    const std::vector<uint8_t> blob = binaryBlob (savedState ());
    TestStream stream (followedBy (prefix, lengthThen (int32 (blob.size ()), blob)));
    stream.placeAt (int64 (prefix.size ()));

    EXPECT_EQ (instance.instance.component ()->setState (&stream), kResultOk);

    EXPECT_EQ (instance.unit ()->fullState (), savedState ());
    EXPECT_EQ (stream.position (), int64 (prefix.size () + 4 + blob.size ()));
    EXPECT_EQ (stream.seekAndTellCalls (), 0);
}

TEST (SetStateTwice, TheUsualRestoreSequenceAppliesTheSameStateTwiceEachComplete)
{
    Pelmora::Test::HostedProcessor instance (holding (defaultState ()), Pelmora::Test::plainClass ());
    ASSERT_NE (instance.unit (), nullptr);
    const std::vector<uint8_t> blob = binaryBlob (savedState ());
    // Each call gets a stream of its own, because the first read leaves its stream behind the blob
    // with nothing left for a second.
    TestStream forComponent (lengthThen (int32 (blob.size ()), blob));
    TestStream forController (lengthThen (int32 (blob.size ()), blob));

    EXPECT_EQ (instance.instance.component ()->setState (&forComponent), kResultOk);
    EXPECT_EQ (instance.controller->setComponentState (&forController), kResultOk);

    // Two, not one: the second call must hand the state over again even though the unit already
    // holds it.
    EXPECT_EQ (instance.unit ()->fullStateSetCount (), 2);
    EXPECT_EQ (instance.unit ()->fullState (), savedState ());
}

TEST (SetStateWithoutUnit, ReadsTheBlobAndDiscardsIt)
{
    Pelmora::Test::HostedProcessor instance (unitThatFailsToLoad (), Pelmora::Test::plainClass ());
    const std::vector<uint8_t> blob = binaryBlob (savedState ());
    TestStream stream (lengthThen (int32 (blob.size ()), blob));

    // Without a unit the restore still succeeds and the blob is read past, so the stream stands
    // where it would with a unit.
    EXPECT_EQ (instance.instance.component ()->setState (&stream), kResultOk);
    EXPECT_EQ (stream.position (), int64 (4 + blob.size ()));
    // Four zero bytes and no controller section, unlike a loaded unit without full state.
    EXPECT_EQ (savedStream (*instance.instance.component ()), (std::vector<uint8_t> {0, 0, 0, 0}));
}

TEST (SetStateNullStream, IsAnInvalidArgument)
{
    Pelmora::Test::HostedProcessor instance (holding (defaultState ()), Pelmora::Test::plainClass ());
    EXPECT_EQ (instance.instance.component ()->setState (nullptr), kInvalidArgument);
    EXPECT_EQ (instance.controller->setComponentState (nullptr), kInvalidArgument);
}

} // namespace
} // namespace Pelmora::StateTests
