// getState through the built module: the length, then the unit's full state
// as a binary property list, then the controller values, written from the
// stream's current position; success only when the stream took all of it.
#include "statefixtures.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace Pelmora::StateTests {
namespace {

using namespace Steinberg;
using platform::PropertyList;

constexpr char kBinaryMagic[] = "bplist00";

TEST (GetState, WritesTheLengthThenTheUnitsStateAsBinaryPropertyList)
{
    Pelmora::Test::HostedProcessor instance (holding (savedState ()), Pelmora::Test::plainClass ());
    TestStream stream;

    ASSERT_EQ (instance.instance.component ()->getState (&stream), kResultOk);

    const Pelmora::Test::StateParts parts = Pelmora::Test::splitState (stream.bytes ());
    ASSERT_TRUE (parts.valid);
    ASSERT_GT (parts.blob.size (), 8u);
    EXPECT_EQ (std::string (parts.blob.begin (), parts.blob.begin () + 8), kBinaryMagic);
    EXPECT_EQ (parsedBlob (parts.blob), savedState ());
    EXPECT_EQ (parts.after, Pelmora::Test::controllerSection (Pelmora::Test::restingControllerBytes ()))
        << "the controller values, at rest, follow the blob and nothing else";
    EXPECT_EQ (stream.seekAndTellCalls (), 0);
}

TEST (GetState, WritesFromTheStreamsCurrentPosition)
{
    Pelmora::Test::HostedProcessor instance (holding (savedState ()), Pelmora::Test::plainClass ());
    const std::vector<uint8_t> prefix {0x11, 0x22, 0x33, 0x44, 0x55};
    TestStream stream (prefix);
    stream.placeAt (int64 (prefix.size ()));

    ASSERT_EQ (instance.instance.component ()->getState (&stream), kResultOk);

    const std::vector<uint8_t> bytes = stream.bytes ();
    ASSERT_GT (bytes.size (), prefix.size ());
    EXPECT_EQ (std::vector<uint8_t> (bytes.begin (), bytes.begin () + 5), prefix);
    EXPECT_EQ (std::vector<uint8_t> (bytes.begin () + 5, bytes.end ()), stateStreamOf (savedState ()));
    EXPECT_EQ (stream.seekAndTellCalls (), 0);
}

struct NothingToSaveCase
{
    const char* name;
    FakeUnits::FakeUnitConfig config;
    std::vector<uint8_t> state;
};

// Without a unit there is nothing to save; a unit without full state still
// has its controllers.
TEST (GetState, WithNothingToSaveWritesAZeroLength)
{
    const NothingToSaveCase cases[] {
        {"unit that did not load", unitThatFailsToLoad (), {0, 0, 0, 0}},
        {"unit without full state", FakeUnits::FakeUnitConfig {},
         Pelmora::Test::stateOf ({}, Pelmora::Test::controllerSection (Pelmora::Test::restingControllerBytes ()))},
    };
    for (const NothingToSaveCase& c : cases)
    {
        SCOPED_TRACE (c.name);
        Pelmora::Test::HostedProcessor instance (c.config, Pelmora::Test::plainClass ());
        EXPECT_EQ (savedStream (*instance.instance.component ()), c.state);
    }
}

// Text with NUL characters, integers above INT64_MAX and a keyed archive's
// UIDs are state like any other: written, and restored as they were.
TEST (GetState, StateWithNulTextUnsignedIntegersAndUidsIsWrittenAndRestored)
{
    const std::string withNul ("preset\0name", 11);
    const PropertyList state = PropertyList::dictionary ({
        {withNul, PropertyList::string (withNul)},
        {"start", PropertyList::unsignedInteger (UINT64_MAX)},
        {"$objects", PropertyList::array ({PropertyList::uid (1), PropertyList::string ("$null")})},
    });
    Pelmora::Test::HostedProcessor saver (holding (state), Pelmora::Test::plainClass ());
    const std::vector<uint8_t> saved = savedStream (*saver.instance.component ());
    const Pelmora::Test::StateParts parts = Pelmora::Test::splitState (saved);
    ASSERT_TRUE (parts.valid);
    EXPECT_EQ (parsedBlob (parts.blob), state);

    Pelmora::Test::HostedProcessor restorer (
        holding (PropertyList::dictionary ({{"other", PropertyList::integer (1)}})), Pelmora::Test::plainClass ());
    TestStream stream (saved);
    ASSERT_EQ (restorer.instance.component ()->setState (&stream), kResultOk);
    ASSERT_NE (restorer.unit (), nullptr);
    EXPECT_EQ (restorer.unit ()->fullState (), state);
}

// A state the format cannot hold is not saved as "no state": getState
// fails and writes nothing, so that the host keeps what it had.
TEST (GetState, StateThatCannotBeWrittenFailsAndWritesNothing)
{
    // The first dictionary holds an empty value, which has no property list type. The second holds
    // malformed UTF-8: C3 opens a two-byte sequence, but 28 is not a continuation byte.
    const PropertyList unwritable[] {
        PropertyList::dictionary ({{"gap", PropertyList ()}}),
        PropertyList::dictionary ({{"name", PropertyList::string ("\xC3\x28")}}),
    };
    for (const PropertyList& state : unwritable)
    {
        Pelmora::Test::HostedProcessor instance (holding (state), Pelmora::Test::plainClass ());
        TestStream stream;
        EXPECT_EQ (instance.instance.component ()->getState (&stream), kResultFalse);
        // Not even the length may go out, so the state has to be turned into bytes before the
        // first write. Four zero bytes here would read as nothing to save.
        EXPECT_TRUE (stream.bytes ().empty ());
    }
}

TEST (GetState, NullStreamIsAnInvalidArgument)
{
    Pelmora::Test::HostedProcessor instance (holding (savedState ()), Pelmora::Test::plainClass ());
    EXPECT_EQ (instance.instance.component ()->getState (nullptr), kInvalidArgument);
}

// Streams that move few bytes per write, or stop taking bytes: only a stream
// that took the whole length and blob makes getState succeed.
struct ShortStreamCase
{
    const char* name;
    // As the cases below use them, the first value limits the bytes taken per write and the second
    // the bytes taken in total; an empty one sets no limit.
    StreamHabits habits;
    bool complete;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo (const ShortStreamCase& c, std::ostream* out)
{
    *out << c.name;
}

class GetStateIntoShortStreams : public ::testing::TestWithParam<ShortStreamCase>
{
};

int64 savedStreamSize ()
{
    return int64 (stateStreamOf (savedState ()).size ());
}

TEST_P (GetStateIntoShortStreams, SucceedsOnlyWhenEveryByteWasTaken)
{
    const ShortStreamCase& c = GetParam ();
    Pelmora::Test::HostedProcessor instance (holding (savedState ()), Pelmora::Test::plainClass ());
    TestStream stream (c.habits);

    const tresult result = instance.instance.component ()->getState (&stream);

    EXPECT_EQ (result, c.complete ? kResultOk : kResultFalse);
    const std::vector<uint8_t> whole = stateStreamOf (savedState ());
    const std::vector<uint8_t> bytes = stream.bytes ();
    // Whatever was taken is the start of the full stream, never anything else.
    ASSERT_LE (bytes.size (), whole.size ());
    EXPECT_EQ (bytes,
               std::vector<uint8_t> (whole.begin (), whole.begin () + static_cast<std::ptrdiff_t> (bytes.size ())));
    if (c.complete)
    {
        EXPECT_EQ (bytes.size (), whole.size ());
    }
}

INSTANTIATE_TEST_SUITE_P (
    Streams, GetStateIntoShortStreams,
    ::testing::Values (ShortStreamCase {"threeBytesPerWrite", {3, {}, {}}, true},
                       ShortStreamCase {"oneBytePerWrite", {1, {}, {}}, true},
                       ShortStreamCase {"takesExactlyTheState", {{}, savedStreamSize (), {}}, true},
                       ShortStreamCase {"takesNothing", {{}, 0, {}}, false},
                       ShortStreamCase {"takesPartOfTheLength", {{}, 2, {}}, false},
                       ShortStreamCase {"takesOnlyTheLength", {{}, 4, {}}, false},
                       ShortStreamCase {"stopsHalfwayThroughTheBlob", {{}, savedStreamSize () / 2, {}}, false},
                       ShortStreamCase {"stopsInTheControllerValues", {{}, savedStreamSize () - 40, {}}, false},
                       ShortStreamCase {"stopsOneByteShort", {{}, savedStreamSize () - 1, {}}, false},
                       ShortStreamCase {"tricklesThenStops", {5, savedStreamSize () - 3, {}}, false}),
    [] (const ::testing::TestParamInfo<ShortStreamCase>& paramInfo) { return std::string (paramInfo.param.name); });

} // namespace
} // namespace Pelmora::StateTests
