// The unit's full state as a blob: written as a binary property list, read
// back from any property-list format, applied only when it is a dictionary;
// each outcome named in the answer.
#include "loadedunit.h"

#include "platform/propertylistserialization.h"

#include <gtest/gtest.h>

#include <random>

namespace Pelmora::HostedUnitTests {
namespace {

using FakeUnits::FakeUnitConfig;
using platform::PropertyList;

// Eight characters and a terminating zero. Comparisons and copies take the first eight, as the
// zero is no part of the header.
constexpr char kBinaryMagic[] = "bplist00";

// Holds a value of each kind the tests care about, nested ones and text beyond ASCII included, so
// a kind lost on the way shows up as inequality. The reals, 0.8125 and 2.5, are exact in binary,
// which lets states be compared with ==.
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

// Differs from savedState in presetName and in its missing keys, so a test can tell a unit that
// was restored from one left as it was.
PropertyList defaultState ()
{
    PropertyList state = PropertyList::dictionary ();
    state.set ("presetName", PropertyList::string ("Init"));
    return state;
}

// Builds input blobs without going through HostedUnit. The bytes are copied because the data
// object is released on return. A failure is recorded with EXPECT and gives an empty vector, since
// ASSERT cannot be used in a function that returns a value.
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
    std::vector<uint8_t> blob;
    const StateResult saved = unit.hostedUnit.getFullStateBlob (blob);
    EXPECT_EQ (saved.status, StateStatus::done);
    EXPECT_EQ (saved.errorText, "");
    // Must stop the test if it fails: the next line reads eight bytes from the blob.
    ASSERT_GT (blob.size (), 8u);
    EXPECT_EQ (std::string (blob.begin (), blob.begin () + 8), kBinaryMagic);
    auto data = platform::NSData::dataWithBytes (blob.data (), blob.size ());
    // Starts as 0, so the binary format expected below can only come from the parser.
    platform::NSPropertyListFormat format = 0;
    // The blob is read back by the platform's parser, not by setFullStateBlob, so an error shared
    // by both directions of HostedUnit could not hide.
    EXPECT_EQ (platform::NSPropertyListSerialization::propertyListWithData (data.get (), 0, &format, nullptr),
               savedState ());
    EXPECT_EQ (format, platform::NSPropertyListBinaryFormat_v1_0);
}

TEST (HostedUnitFullState, RoundTripRestoresTheSavedState)
{
    LoadedUnit saver (unitWithState (savedState ()));
    const std::vector<uint8_t> blob = HostedUnitTestAccess::fullStateBlob (saver.hostedUnit);

    // A second unit with another state, so the result can come from nowhere but the blob.
    LoadedUnit restorer (unitWithState (defaultState ()));
    EXPECT_EQ (restorer.hostedUnit.setFullStateBlob (blob).status, StateStatus::done);
    EXPECT_EQ (restorer.fake ()->fullStateSetCount (), 1);
    EXPECT_EQ (restorer.fake ()->fullState (), savedState ());
    // Saving the restored unit gives the same bytes, not merely an equal state.
    EXPECT_EQ (HostedUnitTestAccess::fullStateBlob (restorer.hostedUnit), blob);
}

// Every way to an empty blob, each with its own answer; the blob is emptied
// first whatever it held.
TEST (HostedUnitFullState, EachEmptyBlobSaysWhy)
{
    PropertyList unwritable = PropertyList::dictionary ();
    // Not valid UTF-8: the first byte announces a two-byte character, but the second is no
    // continuation byte. The state exists, yet it cannot be written, which is why this case alone
    // comes with error text.
    unwritable.set ("broken", PropertyList::string ("\xC3\x28"));
    FakeUnitConfig throwing;
    throwing.throwFromFullState = true;
    struct Case
    {
        const char* name;
        FakeUnitConfig config;
        StateStatus status;
        bool hasErrorText;
    };
    const Case cases[] {
        {"no state (fullState is nil)", unitWithState (PropertyList ()), StateStatus::noState, false},
        {"a state that is no property list", unitWithState (unwritable), StateStatus::notWritable, true},
        {"a unit that throws", throwing, StateStatus::unitFailed, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoadedUnit unit (c.config);
        // Filled beforehand, so a blob that is empty afterwards was emptied by the call.
        std::vector<uint8_t> blob {1, 2, 3};
        const StateResult saved = unit.hostedUnit.getFullStateBlob (blob);
        EXPECT_EQ (saved.status, c.status);
        EXPECT_EQ (!saved.errorText.empty (), c.hasErrorText) << saved.errorText;
        EXPECT_TRUE (blob.empty ());
    }

    HostedUnit neverLoaded;
    std::vector<uint8_t> blob {1, 2, 3};
    EXPECT_EQ (neverLoaded.getFullStateBlob (blob).status, StateStatus::noUnit);
    EXPECT_TRUE (blob.empty ());
    // The blob is a good one, so the answer can only be about the absent unit.
    EXPECT_EQ (
        neverLoaded.setFullStateBlob (serialized (savedState (), platform::NSPropertyListBinaryFormat_v1_0)).status,
        StateStatus::noUnit);
}

// The standard fixes the sequence of mt19937 for a given start value, so the noise, and with it
// the outcome, is the same in every run. The low eight bits of each number are kept.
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
    StateStatus status;
};

// Blobs that must leave the unit alone, in three groups: nothing at all, a readable property list
// whose root is no dictionary, and bytes that cannot be read.
std::vector<IgnoredBlobCase> ignoredBlobs ()
{
    const auto binary = platform::NSPropertyListBinaryFormat_v1_0;
    PropertyList array = PropertyList::array ();
    // The dictionary inside would be a good state by itself; it is the root that decides.
    array.append (savedState ());
    std::vector<uint8_t> truncated = serialized (savedState (), binary);
    // The header survives but the end is cut off, where a binary property list keeps the trailer
    // needed to find its objects.
    truncated.resize (truncated.size () / 2);
    std::vector<uint8_t> magicThenNoise = randomBytes (64, 7);
    // Gets past a check of the first eight bytes, so the parser has to reject the rest.
    std::copy (kBinaryMagic, kBinaryMagic + 8, magicThenNoise.begin ());
    return {
        {"empty", {}, StateStatus::noState},
        {"array holding a dictionary", serialized (array, binary), StateStatus::notADictionary},
        {"string", serialized (PropertyList::string ("state"), binary), StateStatus::notADictionary},
        {"number", serialized (PropertyList::integer (42), binary), StateStatus::notADictionary},
        {"random bytes", randomBytes (256, 1), StateStatus::unreadable},
        {"binary magic then noise", magicThenNoise, StateStatus::unreadable},
        {"truncated dictionary", truncated, StateStatus::unreadable},
    };
}

TEST (HostedUnitFullState, BlobsThatAreNoDictionaryAreIgnored)
{
    for (const IgnoredBlobCase& c : ignoredBlobs ())
    {
        SCOPED_TRACE (c.name);
        // A fresh unit for each blob, so the set count of 0 belongs to that blob alone.
        LoadedUnit unit (unitWithState (defaultState ()));
        const StateResult restored = unit.hostedUnit.setFullStateBlob (c.blob);
        EXPECT_EQ (restored.status, c.status);
        // The platform's words come with bytes it could not read, and only then.
        EXPECT_EQ (!restored.errorText.empty (), c.status == StateStatus::unreadable) << restored.errorText;
        EXPECT_EQ (unit.fake ()->fullStateSetCount (), 0);
        EXPECT_EQ (unit.fake ()->fullState (), defaultState ());
    }
}

TEST (HostedUnitFullState, XMLDictionaryIsAppliedLikeBinary)
{
    LoadedUnit unit (unitWithState (defaultState ()));
    const std::vector<uint8_t> xml = serialized (savedState (), platform::NSPropertyListXMLFormat_v1_0);
    // Makes sure the blob really is XML; otherwise the test would repeat the binary case.
    ASSERT_EQ (std::string (xml.begin (), xml.begin () + 5), "<?xml");
    EXPECT_EQ (unit.hostedUnit.setFullStateBlob (xml).status, StateStatus::done);
    EXPECT_EQ (unit.fake ()->fullStateSetCount (), 1);
    EXPECT_EQ (unit.fake ()->fullState (), savedState ());
}

// An empty dictionary is a state, unlike an empty blob, which answers noState. It is set on the
// unit and replaces the default, so presetName is gone afterwards.
TEST (HostedUnitFullState, EmptyDictionaryIsApplied)
{
    LoadedUnit unit (unitWithState (defaultState ()));
    EXPECT_EQ (unit.hostedUnit
                   .setFullStateBlob (serialized (PropertyList::dictionary (),
                                                  platform::NSPropertyListBinaryFormat_v1_0))
                   .status,
               StateStatus::done);
    EXPECT_EQ (unit.fake ()->fullStateSetCount (), 1);
    EXPECT_EQ (unit.fake ()->fullState (), PropertyList::dictionary ());
}

TEST (HostedUnitFullState, ADictionaryTheUnitRefusesIsReported)
{
    FakeUnits::FakeUnitConfig config = unitWithState (defaultState ());
    config.refuseFullState = true;
    LoadedUnit unit (config);
    // The blob is read and is a dictionary, so the failure comes from the unit: unitFailed, not
    // unreadable or notADictionary. The old state stays in place.
    EXPECT_EQ (
        unit.hostedUnit.setFullStateBlob (serialized (savedState (), platform::NSPropertyListBinaryFormat_v1_0)).status,
        StateStatus::unitFailed);
    EXPECT_EQ (unit.fake ()->fullStateSetCount (), 0);
    EXPECT_EQ (unit.fake ()->fullState (), defaultState ());
}

} // namespace
} // namespace Pelmora::HostedUnitTests
