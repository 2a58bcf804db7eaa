/*
 * Builds the property lists the tests save and restore, and turns them into bytes and back. A list
 * goes through serialized to become a blob, lengthThen puts a length field in front, and
 * parsedBlob leads from blob to list again. stateStreamOf assembles the expected stream from its
 * pieces, while savedStream asks a component for the real one, so comparing the two checks
 * getState.
 */
#include "statefixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace Pelmora::StateTests {

using namespace Steinberg;
using platform::PropertyList;

PropertyList savedState ()
{
    PropertyList state = PropertyList::dictionary ();
    state.set ("presetName", PropertyList::string ("Glass bells \xE2\x99\xAA"));
    state.set ("cutoff", PropertyList::real (1234.5));
    state.set ("voices", PropertyList::integer (12));
    state.set ("mono", PropertyList::boolean (false));
    state.set ("wavetable", PropertyList::data (std::vector<uint8_t> {9, 0, 255, 17}));
    PropertyList steps = PropertyList::array ();
    steps.append (PropertyList::integer (3));
    steps.append (PropertyList::real (-0.25));
    state.set ("steps", steps);
    state.set ("saved", PropertyList::date (6.25e8));
    return state;
}

PropertyList defaultState ()
{
    PropertyList state = PropertyList::dictionary ();
    state.set ("presetName", PropertyList::string ("Init"));
    state.set ("cutoff", PropertyList::real (1000.0));
    return state;
}

// A list that cannot be written is recorded as a test failure and yields an empty vector, so the
// caller runs on with no bytes.
std::vector<uint8_t> serialized (const PropertyList& plist, platform::NSPropertyListFormat format)
{
    platform::StrongRef<platform::NSError> error;
    auto data = platform::NSPropertyListSerialization::dataWithPropertyList (plist, format, 0, &error);
    EXPECT_TRUE (data) << "the test's property list does not serialise";
    if (!data)
        return {};
    const auto* bytes = static_cast<const uint8_t*> (data->bytes ());
    return std::vector<uint8_t> (bytes, bytes + data->length ());
}

std::vector<uint8_t> binaryBlob (const PropertyList& plist)
{
    return serialized (plist, platform::NSPropertyListBinaryFormat_v1_0);
}

PropertyList parsedBlob (const std::vector<uint8_t>& blob)
{
    auto data = platform::NSData::dataWithBytes (blob.data (), blob.size ());
    return platform::NSPropertyListSerialization::propertyListWithData (data.get (), 0, nullptr, nullptr);
}

// The length is taken as given, not from bytes, so that a test can announce more, less or a
// negative number. The cast keeps the bit pattern and the low byte goes first: 100 becomes 64 00
// 00 00 in hexadecimal, and -2 becomes FE FF FF FF.
std::vector<uint8_t> lengthThen (int32 length, const std::vector<uint8_t>& bytes)
{
    const auto field = static_cast<uint32_t> (length);
    std::vector<uint8_t> stream;
    stream.reserve (4 + bytes.size ());
    for (int shift = 0; shift < 32; shift += 8)
        stream.push_back (uint8_t (field >> shift));
    stream.insert (stream.end (), bytes.begin (), bytes.end ());
    return stream;
}

// The standard fixes the output of mt19937, so one start value gives the same bytes in every run
// and a failing case can be repeated.
std::vector<uint8_t> randomBytes (size_t count, uint32_t start)
{
    std::mt19937 generator (start);
    std::vector<uint8_t> bytes (count);
    for (uint8_t& byte : bytes)
        byte = uint8_t (generator ());
    return bytes;
}

FakeUnits::FakeUnitConfig unitThatFailsToLoad ()
{
    FakeUnits::FakeUnitConfig config;
    config.instantiation = FakeUnits::Instantiation::Error;
    return config;
}

FakeUnits::FakeUnitConfig holding (const PropertyList& fullState)
{
    FakeUnits::FakeUnitConfig config;
    config.fullState = fullState;
    return config;
}

std::vector<uint8_t> stateStreamOf (const PropertyList& fullState)
{
    return Pelmora::Test::stateOf (binaryBlob (fullState),
                                   Pelmora::Test::controllerSection (Pelmora::Test::restingControllerBytes ()));
}

// EXPECT_EQ lets the function go on after a failed getState and return whatever bytes the stream
// took.
std::vector<uint8_t> savedStream (Vst::IComponent& component)
{
    TestStream stream;
    EXPECT_EQ (component.getState (&stream), kResultOk);
    return stream.bytes ();
}

} // namespace Pelmora::StateTests
