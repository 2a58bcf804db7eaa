// The unit's full state as a blob: written as a binary property list, read
// back from any property-list format, applied only when it is a dictionary.
#include "loadedunit.h"

#include "platform/propertylistserialization.h"

#include <gtest/gtest.h>

#include <random>

namespace Pelmora::HostedUnitTests {
namespace {

using FakeUnits::FakeUnitConfig;
using platform::PropertyList;

constexpr char kBinaryMagic[] = "bplist00";

PropertyList savedState ()
{
    PropertyList state = PropertyList::dictionary ();
    state.set ("presetName", PropertyList::string ("Warm pad \xE2\x99\xAA"));
    state.set ("gain", PropertyList::real (0.8125));
    state.set ("voices", PropertyList::integer (16));
    state.set ("legato", PropertyList::boolean (true));
    state.set ("wavetable", PropertyList::data (std::vector<uint8_t> {0, 1, 2, 254, 255}));
    PropertyList steps = PropertyList::array ();
    steps.append (PropertyList::integer (1));
    steps.append (PropertyList::real (2.5));
    state.set ("steps", steps);
    state.set ("saved", PropertyList::date (7.5e8));
    return state;
}

PropertyList defaultState ()
{
    PropertyList state = PropertyList::dictionary ();
    state.set ("presetName", PropertyList::string ("Init"));
    return state;
}

std::vector<uint8_t> serialized (const PropertyList& plist, platform::NSPropertyListFormat format)
{
    platform::StrongRef<platform::NSError> error;
    auto data = platform::NSPropertyListSerialization::dataWithPropertyList (plist, format, 0, &error);
    EXPECT_TRUE (data);
    if (!data)
        return {};
    const auto* bytes = static_cast<const uint8_t*> (data->bytes ());
    return std::vector<uint8_t> (bytes, bytes + data->length ());
}

FakeUnitConfig unitWithState (PropertyList state)
{
    FakeUnitConfig config;
    config.fullState = std::move (state);
    return config;
}

TEST (HostedUnitFullState, BlobIsTheStateAsBinaryPropertyList)
{
    LoadedUnit unit (unitWithState (savedState ()));
    const std::vector<uint8_t> blob = unit.hostedUnit.getFullStateBlob ();
    ASSERT_GT (blob.size (), 8u);
    EXPECT_EQ (std::string (blob.begin (), blob.begin () + 8), kBinaryMagic);
    auto data = platform::NSData::dataWithBytes (blob.data (), blob.size ());
    platform::NSPropertyListFormat format = 0;
    EXPECT_EQ (platform::NSPropertyListSerialization::propertyListWithData (data.get (), 0, &format, nullptr),
               savedState ());
    EXPECT_EQ (format, platform::NSPropertyListBinaryFormat_v1_0);
}

TEST (HostedUnitFullState, RoundTripRestoresTheSavedState)
{
    LoadedUnit saver (unitWithState (savedState ()));
    const std::vector<uint8_t> blob = saver.hostedUnit.getFullStateBlob ();

    LoadedUnit restorer (unitWithState (defaultState ()));
    EXPECT_TRUE (restorer.hostedUnit.setFullStateBlob (blob));
    EXPECT_EQ (restorer.fake ()->fullStateSetCount (), 1);
    EXPECT_EQ (restorer.fake ()->fullState (), savedState ());
    EXPECT_EQ (restorer.hostedUnit.getFullStateBlob (), blob);
}

TEST (HostedUnitFullState, NoStateOrNoUnitGivesAnEmptyBlob)
{
    LoadedUnit withoutState; // fullState is nil
    EXPECT_TRUE (withoutState.hostedUnit.getFullStateBlob ().empty ());

    HostedUnit neverLoaded;
    EXPECT_TRUE (neverLoaded.getFullStateBlob ().empty ());
    EXPECT_TRUE (neverLoaded.setFullStateBlob (serialized (savedState (), platform::NSPropertyListBinaryFormat_v1_0)))
        << "nothing to refuse it";
}

TEST (HostedUnitFullState, UnserialisableStateGivesAnEmptyBlobAndSaysSo)
{
    PropertyList state = PropertyList::dictionary ();
    state.set ("broken", PropertyList::string ("\xC3\x28"));
    LoadedUnit unit (unitWithState (state));
    EXPECT_TRUE (unit.hostedUnit.getFullStateBlob ().empty ());
    std::vector<uint8_t> blob {1, 2, 3};
    EXPECT_FALSE (unit.hostedUnit.getFullStateBlob (blob));
    EXPECT_TRUE (blob.empty ());

    LoadedUnit withoutState (unitWithState (PropertyList ()));
    EXPECT_TRUE (withoutState.hostedUnit.getFullStateBlob (blob)) << "no state is not a failure";
    EXPECT_TRUE (blob.empty ());
}

std::vector<uint8_t> randomBytes (size_t count, uint32_t start)
{
    std::mt19937 generator (start);
    std::vector<uint8_t> bytes (count);
    for (uint8_t& byte : bytes)
        byte = uint8_t (generator ());
    return bytes;
}

struct IgnoredBlobCase
{
    const char* name;
    std::vector<uint8_t> blob;
};

std::vector<IgnoredBlobCase> ignoredBlobs ()
{
    const auto binary = platform::NSPropertyListBinaryFormat_v1_0;
    PropertyList array = PropertyList::array ();
    array.append (savedState ());
    std::vector<uint8_t> truncated = serialized (savedState (), binary);
    truncated.resize (truncated.size () / 2);
    std::vector<uint8_t> magicThenNoise = randomBytes (64, 7);
    std::copy (kBinaryMagic, kBinaryMagic + 8, magicThenNoise.begin ());
    return {
        {"empty", {}},
        {"array holding a dictionary", serialized (array, binary)},
        {"string", serialized (PropertyList::string ("state"), binary)},
        {"number", serialized (PropertyList::integer (42), binary)},
        {"random bytes", randomBytes (256, 1)},
        {"binary magic then noise", magicThenNoise},
        {"truncated dictionary", truncated},
    };
}

TEST (HostedUnitFullState, BlobsThatAreNoDictionaryAreIgnored)
{
    for (const IgnoredBlobCase& c : ignoredBlobs ())
    {
        SCOPED_TRACE (c.name);
        LoadedUnit unit (unitWithState (defaultState ()));
        // An empty blob is "no state": nothing to use, nothing refused.
        EXPECT_EQ (unit.hostedUnit.setFullStateBlob (c.blob), c.blob.empty ()) << "the unit could not use it";
        EXPECT_EQ (unit.fake ()->fullStateSetCount (), 0);
        EXPECT_EQ (unit.fake ()->fullState (), defaultState ());
    }
}

TEST (HostedUnitFullState, XMLDictionaryIsAppliedLikeBinary)
{
    LoadedUnit unit (unitWithState (defaultState ()));
    const std::vector<uint8_t> xml = serialized (savedState (), platform::NSPropertyListXMLFormat_v1_0);
    ASSERT_EQ (std::string (xml.begin (), xml.begin () + 5), "<?xml");
    EXPECT_TRUE (unit.hostedUnit.setFullStateBlob (xml));
    EXPECT_EQ (unit.fake ()->fullStateSetCount (), 1);
    EXPECT_EQ (unit.fake ()->fullState (), savedState ());
}

TEST (HostedUnitFullState, EmptyDictionaryIsApplied)
{
    LoadedUnit unit (unitWithState (defaultState ()));
    EXPECT_TRUE (unit.hostedUnit.setFullStateBlob (serialized (PropertyList::dictionary (),
                                                               platform::NSPropertyListBinaryFormat_v1_0)));
    EXPECT_EQ (unit.fake ()->fullStateSetCount (), 1);
    EXPECT_EQ (unit.fake ()->fullState (), PropertyList::dictionary ());
}

TEST (HostedUnitFullState, ADictionaryTheUnitRefusesIsReported)
{
    FakeUnits::FakeUnitConfig config = unitWithState (defaultState ());
    config.refuseFullState = true;
    LoadedUnit unit (config);
    EXPECT_FALSE (unit.hostedUnit.setFullStateBlob (serialized (savedState (),
                                                                platform::NSPropertyListBinaryFormat_v1_0)));
    EXPECT_EQ (unit.fake ()->fullState (), defaultState ());
}

} // namespace
} // namespace Pelmora::HostedUnitTests
