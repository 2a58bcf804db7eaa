// PropertyList values and NSPropertyListSerialization: round trips through
// both written formats, equality, writer refusals, and the reader's safety on
// damaged, hostile and random bytes.
#include "allocationhooks.h"
#include "platform/propertylist.h"
#include "platform/propertylistserialization.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace Pelmora::platform {
namespace {

using Bytes = std::vector<uint8_t>;
using PL = PropertyList;

// Checks that PropertyList values compare, copy and change as independent values, and that they
// survive being written and parsed in the binary and XML formats. Round trips pass through write
// and read, which also check that a result and an error never come together. BinaryListBuilder
// lays out binary lists by hand, with sharing, cycles or false counts, and finish turns them into
// bytes for the reader. Later tests feed the reader cut, damaged and random input and bound its
// time, its memory and its use of the stack.
constexpr char kBinaryMagic[] = "bplist00";

// Needs a non-null data, since it is dereferenced unchecked; both callers test the writer's result
// first.
Bytes bytesOf (const StrongRef<NSData>& data)
{
    const auto* first = static_cast<const uint8_t*> (data->bytes ());
    return Bytes (first, first + data->length ());
}

StrongRef<NSData> dataOf (const Bytes& bytes)
{
    return NSData::dataWithBytes (bytes.data (), bytes.size ());
}

// Compares up to the prefix's terminating NUL, and tests the length first so that memcmp stays
// inside short input.
bool startsWith (const Bytes& bytes, const char* prefix)
{
    const size_t length = std::strlen (prefix);
    return bytes.size () >= length && std::memcmp (bytes.data (), prefix, length) == 0;
}

// A refusal is recorded as a test failure and gives empty bytes. Passed on to read, these give
// null, so a round trip fails its comparison and the test goes on.
Bytes write (const PL& plist, NSPropertyListFormat format)
{
    StrongRef<NSError> error;
    auto data = NSPropertyListSerialization::dataWithPropertyList (plist, format, 0, &error);
    EXPECT_TRUE (data) << (error ? error->localizedDescription ()->UTF8String () : "");
    EXPECT_FALSE (error);
    return data ? bytesOf (data) : Bytes ();
}

// Parses and checks that a failure, and only a failure, comes with an error.
PL read (const Bytes& bytes, NSPropertyListFormat* format = nullptr)
{
    StrongRef<NSError> error;
    auto data = dataOf (bytes);
    PL result = NSPropertyListSerialization::propertyListWithData (data.get (), 0, format, &error);
    // The two must agree: a null result without an error, or a value together with one, both fail.
    // Tests of bad input get this check by calling read.
    EXPECT_EQ (result.isNull (), static_cast<bool> (error));
    if (error)
    {
        EXPECT_STREQ (error->domain (), NSCocoaErrorDomain);
    }
    return result;
}

// Takes the text byte for byte, NULs included, without adding a terminator.
PL read (const std::string& text)
{
    return read (Bytes (text.begin (), text.end ()));
}

// A dictionary holding every kind, nested, with values at the edges of their
// ranges. Dates are whole seconds so that XML, which stores whole seconds,
// keeps them too.
PL everyKind (double dateSeconds, double realNumber)
{
    // The two arguments let callers make lists that differ in one value or reach a range's edge.
    // The date is also stored negated in the nested dictionary, so one call covers both sides of
    // the reference date. The key with escapes holds characters of two, three and four UTF-8
    // bytes, and 300 characters are too many for a count in the marker or in a single byte.
    return PL::dictionary ({
        {"string", PL::string ("plain")},
        {"unicode \xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9", PL::string ("gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xB9")},
        {"empty string", PL::string ("")},
        {"long string", PL::string (std::string (300, 'x'))},
        {"integer", PL::integer (42)},
        {"negative", PL::integer (-7)},
        {"largest", PL::integer (std::numeric_limits<int64_t>::max ())},
        {"smallest", PL::integer (std::numeric_limits<int64_t>::min ())},
        {"real", PL::real (realNumber)},
        {"float-sized real", PL::real (0.5)},
        {"zero real", PL::real (0.0)},
        {"true", PL::boolean (true)},
        {"false", PL::boolean (false)},
        {"data", PL::data (Bytes {0x00, 0xFF, 0x10, 0x00})},
        {"empty data", PL::data (Bytes {})},
        {"date", PL::date (dateSeconds)},
        {"uid", PL::uid (17)},
        {"empty dictionary", PL::dictionary ()},
        {"empty array", PL::array ()},
        {"nested", PL::dictionary ({
                       {"array", PL::array ({PL::integer (1), PL::string ("two"), PL::real (3.25),
                                             PL::array ({PL::boolean (true)}),
                                             PL::dictionary ({{"deep", PL::data (Bytes {1, 2, 3})}})})},
                       {"date", PL::date (-dateSeconds)},
                   })},
    });
}

// Assembles binary property lists object by object, for inputs that no
// writer makes. References are one byte unless stated, offsets four bytes.
class BinaryListBuilder
{
public:
    // The width is used for references inside containers and is announced in the trailer, so the
    // two agree. It must be chosen so that the highest object number fits.
    explicit BinaryListBuilder (uint8_t referenceBytes = 1) : referenceSize (referenceBytes) {}

    // Returns the object's number, which is simply the order of adding. Callers can therefore
    // refer to objects they have not added yet: a container added first may name 1 and 2 for the
    // next two.
    size_t add (const Bytes& object)
    {
        // Offsets count from the start of the finished list, so the 8 header bytes are added
        // although objects does not hold them. The first object lies at 8; after a two-byte object
        // the next lies at 10.
        offsets.push_back (8 + objects.size ());
        objects.insert (objects.end (), object.begin (), object.end ());
        return offsets.size () - 1;
    }

    // A container marker (0xA0 array, 0xD0 dictionary) with a count, then
    // the references.
    Bytes container (uint8_t type, uint64_t count, const std::vector<uint64_t>& references) const
    {
        Bytes object;
        // A count up to 14 fits the marker's low four bits: an array of 2 is 0xA2. From 15 on
        // these bits are all set and an integer object follows: 300 gives 0xAF, 0x13, then 300 in
        // eight bytes.
        if (count < 15)
            object.push_back (static_cast<uint8_t> (type | count));
        else
        {
            object.push_back (static_cast<uint8_t> (type | 0x0F));
            object.push_back (0x13);
            appendBigEndian (object, count, 8);
        }
        // The count is not checked against the references, so a list can claim more than it has.
        // For a dictionary the count is of entries, and the references are the keys followed by
        // the values, twice as many.
        for (uint64_t reference : references)
            appendBigEndian (object, reference, referenceSize);
        return object;
    }

    // Leaves the builder unchanged, so one set of objects can be finished several times with
    // different roots. An override of 0 stands for the true object count.
    Bytes finish (uint64_t root, uint64_t objectCountOverride = 0) const
    {
        // Copies eight characters, leaving out the array's terminating NUL.
        Bytes list (kBinaryMagic, kBinaryMagic + 8);
        list.insert (list.end (), objects.begin (), objects.end ());
        const uint64_t tableOffset = list.size ();
        for (uint64_t offset : offsets)
            appendBigEndian (list, offset, 4);
        // Starts the 32-byte trailer: six zero bytes, the widths of offsets and references, then
        // object count, root and table position in eight bytes each. A reader finds it by counting
        // back from the end, so nothing may follow it.
        list.insert (list.end (), 6, 0);
        list.push_back (4);
        list.push_back (referenceSize);
        appendBigEndian (list, objectCountOverride ? objectCountOverride : offsets.size (), 8);
        appendBigEndian (list, root, 8);
        appendBigEndian (list, tableOffset, 8);
        return list;
    }

    static void appendBigEndian (Bytes& bytes, uint64_t value, size_t width)
    {
        // Goes from the highest byte down: 300 in width 4 becomes 00 00 01 2C. The decrement sits
        // in the condition because i is unsigned and could not fall below 0. The width may be at
        // most 8, or the shift would exceed the value's 64 bits.
        for (size_t i = width; i-- > 0;)
            bytes.push_back (static_cast<uint8_t> (value >> (8 * i)));
    }

private:
    const uint8_t referenceSize;
    // The objects' bytes back to back, without the file header.
    Bytes objects;
    // The position in this vector is the object's number, so entries must stay in the order of
    // adding.
    std::vector<uint64_t> offsets;
};

// An ASCII string object of `length` bytes of 'x', its count as an 8-byte
// integer object.
Bytes longAsciiString (uint64_t length)
{
    // 0x5F marks an ASCII string whose count follows, and 0x13 an integer of eight bytes. The
    // bytes are really allocated, so lengths that are meant to be false are built by hand
    // elsewhere.
    Bytes object {0x5F, 0x13};
    BinaryListBuilder::appendBigEndian (object, length, 8);
    object.resize (object.size () + size_t (length), 'x');
    return object;
}

// An ASCII string of one character: the low four bits of 0x51 are the length.
const Bytes kAsciiKey = {0x51, 'k'};
// An integer stored in one byte, with the value 5.
const Bytes kSmallInteger = {0x10, 0x05};

//------------------------------------------------------------------------
// The value type

TEST (PropertyListValue, EqualityFollowsKindAndContentNotInsertionOrder)
{
    PL addedForward = PL::dictionary ();
    addedForward.set ("a", PL::integer (1));
    addedForward.set ("b", PL::string ("x"));
    PL addedBackward = PL::dictionary ();
    addedBackward.set ("b", PL::string ("x"));
    addedBackward.set ("a", PL::integer (1));

    // NaN differs from itself in plain floating-point comparison. Property lists must treat it as
    // equal, or a list holding one could never compare equal to its own round trip.
    const double nan = std::numeric_limits<double>::quiet_NaN ();
    struct Case
    {
        const char* name;
        PL a, b;
        bool equal;
    } cases[] = {
        {"same entries, other insertion order", addedForward, addedBackward, true},
        {"null and null", PL (), PL (), true},
        {"null and empty dictionary", PL (), PL::dictionary (), false},
        {"integer and equal real", PL::integer (1), PL::real (1.0), false},
        {"boolean and integer", PL::boolean (true), PL::integer (1), false},
        {"string and data of its bytes", PL::string ("ab"), PL::data (Bytes {'a', 'b'}), false},
        {"real and date of one value", PL::real (5.0), PL::date (5.0), false},
        {"NaN and NaN", PL::real (nan), PL::real (nan), true},
        {"NaN date and NaN date", PL::date (nan), PL::date (nan), true},
        {"different reals", PL::real (0.1), PL::real (0.2), false},
        {"array order matters", PL::array ({PL::integer (1), PL::integer (2)}),
         PL::array ({PL::integer (2), PL::integer (1)}), false},
        {"arrays of different length", PL::array ({PL::integer (1)}), PL::array ({PL::integer (1), PL::integer (1)}),
         false},
        {"nested difference", PL::dictionary ({{"k", PL::array ({PL::string ("x")})}}),
         PL::dictionary ({{"k", PL::array ({PL::string ("y")})}}), false},
        {"other key", PL::dictionary ({{"k", PL::integer (1)}}), PL::dictionary ({{"K", PL::integer (1)}}), false},
        {"every kind with itself", everyKind (1.0, 0.1), everyKind (1.0, 0.1), true},
        {"every kind, one real apart", everyKind (1.0, 0.1), everyKind (1.0, 0.2), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.a == c.b, c.equal);
        // Compared from both sides, so that an equality that looks at just the left operand's
        // entries or length is caught.
        EXPECT_EQ (c.b == c.a, c.equal);
        EXPECT_EQ (c.a != c.b, !c.equal);
    }
}

TEST (PropertyListValue, AccessorsAnswerLikeMessagesToNil)
{
    const PL plist = everyKind (10.0, 2.5);
    EXPECT_TRUE (isKindOfDictionary (plist));
    EXPECT_EQ (plist.kind (), PL::Kind::Dictionary);
    EXPECT_EQ (plist["integer"].asInteger (), 42);
    EXPECT_EQ (plist["string"].asString (), "plain");
    EXPECT_EQ (plist["real"].asReal (), 2.5);
    EXPECT_TRUE (plist["true"].asBoolean ());
    EXPECT_EQ (plist["date"].asDate ().secondsSinceReferenceDate, 10.0);
    // The data begins and ends with a zero byte, so a size of 4 also shows that it is not cut at a
    // NUL.
    EXPECT_EQ (plist["data"].asData ().size (), 4u);
    EXPECT_EQ (plist["nested"]["array"][size_t {1}].asString (), "two");
    EXPECT_EQ (plist["nested"]["array"].size (), 5u);

    // Missing keys, indexes out of range and other kinds give null or zero.
    EXPECT_TRUE (plist["missing"].isNull ());
    EXPECT_EQ (plist.find ("missing"), nullptr);
    EXPECT_TRUE (plist["nested"]["array"][size_t {99}].isNull ());
    EXPECT_TRUE (plist["string"]["anything"].isNull ());
    // Kinds are not converted into each other. The integer 42 is neither true as a boolean nor
    // 42.0 as a real; both accessors answer with their zero value.
    EXPECT_EQ (plist["string"].asInteger (), 0);
    EXPECT_EQ (plist["integer"].asString (), "");
    EXPECT_TRUE (plist["integer"].asDictionary ().empty ());
    EXPECT_TRUE (plist["integer"].asArray ().empty ());
    EXPECT_FALSE (plist["integer"].asBoolean ());
    EXPECT_EQ (plist["integer"].asReal (), 0.0);
    EXPECT_EQ (plist["integer"].size (), 0u);
    EXPECT_FALSE (isKindOfDictionary (plist["nested"]["array"]));
    EXPECT_FALSE (isKindOfDictionary (PL ()));
}

TEST (PropertyListValue, BuildersChangeOnlyTheirOwnKind)
{
    PL dictionary = PL::dictionary ();
    EXPECT_TRUE (dictionary.set ("k", PL::integer (1)));
    // Setting an existing key replaces its value and still counts as success, so the size stays at
    // 1.
    EXPECT_TRUE (dictionary.set ("k", PL::integer (2)));
    EXPECT_EQ (dictionary.size (), 1u);
    EXPECT_EQ (dictionary["k"].asInteger (), 2);
    // The refused call must also leave the dictionary alone, which the copy's starting point below
    // depends on.
    EXPECT_FALSE (dictionary.append (PL::integer (3)));

    PL array = PL::array ();
    EXPECT_TRUE (array.append (PL::string ("a")));
    EXPECT_FALSE (array.set ("k", PL::integer (1)));
    EXPECT_EQ (array, PL::array ({PL::string ("a")}));

    PL copy = dictionary;
    copy.set ("other", PL::boolean (true));
    EXPECT_EQ (dictionary.size (), 1u) << "copies are independent values";

    PL null;
    // A null value does not turn into a dictionary on the first set; it has to be created as one.
    EXPECT_FALSE (null.set ("k", PL::integer (1)));
    EXPECT_TRUE (null.isNull ());
}

// Copies share their containers until one changes; each change must still
// leave every other copy as it was, whichever side changes, and copies may be
// dropped on other threads while the original changes.
TEST (PropertyListValue, AValueMayBeAssignedAPartOfItself)
{
    PL nested = PL::array ({PL::dictionary ({{"k", PL::integer (3)}})});
    // The right side lives inside the container that the left side is about to give up. If the
    // assignment released the old content before taking hold of the new, it would read freed
    // memory.
    nested = nested[size_t (0)];
    EXPECT_EQ (nested, PL::dictionary ({{"k", PL::integer (3)}}));
    nested = nested["k"];
    EXPECT_EQ (nested, PL::integer (3));
}

TEST (PropertyListValue, CopiesStayIndependentWhicheverSideChanges)
{
    const PL nested = PL::dictionary ({{"inner", PL::array ({PL::integer (1)})}});
    PL original = PL::dictionary ({{"nested", nested}, {"bytes", PL::data (Bytes {1, 2})}});
    // A further copy, never changed itself, that serves as the reference for what the others held
    // before.
    const PL before = original;

    PL copy = original;
    // First the original changes while two copies share its entries, then the copy changes. Both
    // directions are needed, because either side may be the one that has to separate from the
    // shared container.
    original.set ("added", PL::boolean (true));
    EXPECT_EQ (copy, before) << "the copy keeps the entries it was made with";
    copy.set ("nested", PL::integer (7));
    EXPECT_EQ (original["nested"], nested) << "changing the copy leaves the original";
    EXPECT_EQ (before.size (), 2u);

    PL items = PL::array ({PL::string ("a")});
    PL itemsCopy = items;
    // The argument is the array being changed. It must be taken as it was before the call, giving
    // ["a", ["a"]]; an array that held itself would be a cycle without an end to compare or free.
    items.append (items);
    EXPECT_EQ (itemsCopy, PL::array ({PL::string ("a")}));
    EXPECT_EQ (items, PL::array ({PL::string ("a"), PL::array ({PL::string ("a")})}));

    PL moved = std::move (items);
    EXPECT_EQ (moved.size (), 2u);

    // Copies dropped on other threads while the original keeps changing.
    PL shared = PL::dictionary ();
    std::vector<std::thread> droppers;
    for (int round = 0; round < 8; ++round)
    {
        // The copy is made here on the main thread, before the new thread starts, so the threads
        // have in common just the shared container and its ownership. The lambda is mutable
        // because dropping the copy assigns to it.
        droppers.emplace_back ([held = shared] () mutable { held = PL (); });
        // May run before, during or after the drop, so the container can stop being shared at any
        // point of this change. No key may be lost either way, which the count of 8 checks.
        shared.set ("key" + std::to_string (round), PL::integer (round));
    }
    for (auto& dropper : droppers)
        dropper.join ();
    EXPECT_EQ (shared.size (), 8u);
    EXPECT_EQ (shared["key7"].asInteger (), 7);
}

//------------------------------------------------------------------------
// Round trips

TEST (PropertyListSerialization, BinaryRoundTripKeepsEveryKindExactly)
{
    // Fractional, negative and far dates and a real that needs all 64 bits.
    for (double date : {0.0, 1.0, 123456789.123456789, -987654.5, 63113904000.0})
    {
        SCOPED_TRACE (date);
        const PL original = everyKind (date, 0.1);
        const Bytes bytes = write (original, NSPropertyListBinaryFormat_v1_0);
        EXPECT_TRUE (startsWith (bytes, kBinaryMagic));
        // Starts at 0, which the writer refuses as an unknown format, so the check below proves
        // that the reader filled it in.
        NSPropertyListFormat format = 0;
        EXPECT_EQ (read (bytes, &format), original);
        EXPECT_EQ (format, NSPropertyListBinaryFormat_v1_0);
    }
}

// What the binary format holds beyond libplist 2.2's writer: NUL characters
// in strings and keys, unsigned integers above INT64_MAX, UIDs; and shared
// containers, written once and read back shared.
TEST (PropertyListSerialization, BinaryRoundTripKeepsNulTextUnsignedIntegersUidsAndSharing)
{
    // The length is given because construction from the literal alone would stop at the NUL.
    const std::string withNul ("a\0b", 3);
    // Seven bytes: two for the first character, one for the NUL and four for the last.
    const std::string nonAsciiWithNul ("\xC3\xA9\0\xF0\x9F\x8E\xB9", 7); // é, NUL, a musical keyboard
    PL shared = PL::array ({PL::string ("shared")});
    // Each step makes an array that holds the previous one twice, so the leaves double: 2, 4, 8
    // and so on up to 65536 after 16 steps.
    for (int level = 0; level < 16; ++level)
        shared = PL::array ({shared, shared});
    const PL original = PL::dictionary ({
        {withNul, PL::string (withNul)},
        {nonAsciiWithNul, PL::string (nonAsciiWithNul)},
        {"max", PL::unsignedInteger (UINT64_MAX)},
        {"justAbove", PL::unsignedInteger (uint64_t (INT64_MAX) + 1)},
        {"min", PL::integer (INT64_MIN)},
        {"small", PL::unsignedInteger (7)},
        {"uids", PL::array ({PL::uid (0), PL::uid (255), PL::uid (65536), PL::uid (UINT64_MAX)})},
        {"shared", shared},
    });
    const Bytes bytes = write (original, NSPropertyListBinaryFormat_v1_0);
    const PL parsed = read (bytes);
    EXPECT_EQ (parsed, original);
    EXPECT_EQ (parsed[withNul].asString (), withNul);
    EXPECT_EQ (parsed[nonAsciiWithNul].asString (), nonAsciiWithNul);
    EXPECT_EQ (parsed["max"].asUnsignedInteger (), UINT64_MAX);
    EXPECT_TRUE (parsed["max"].isUnsignedInteger ());
    // Being unsigned depends on the value and not on how it was made: 7 fits the signed range, so
    // it reads back as an ordinary integer and equals PL::integer (7).
    EXPECT_FALSE (parsed["small"].isUnsignedInteger ());
    EXPECT_EQ (parsed["small"], PL::integer (7));
    EXPECT_EQ (parsed["min"].asInteger (), INT64_MIN);
    EXPECT_EQ (parsed["uids"][3], PL::uid (UINT64_MAX));
    // A UID is a kind of its own, even when its number matches an integer's.
    EXPECT_NE (PL::uid (1), PL::integer (1));
    // 2^16 leaves through 17 shared arrays: written once each.
    EXPECT_LT (bytes.size (), 1000u);
    // And what is written reads back the same again.
    EXPECT_EQ (write (parsed, NSPropertyListBinaryFormat_v1_0), bytes);
}

// Containers that refer to each other many times per level are read once
// and shared, as the real reader does: 2^60 objects once expanded, read in
// no time.
TEST (PropertyListSerialization, HeavilySharedContainersReadShared)
{
    constexpr uint64_t kLevels = 60;
    BinaryListBuilder list;
    // Object i names object i + 1 twice, and object 60 is the integer. A reader that parsed an
    // object again for each reference would double its work at every level.
    for (uint64_t i = 0; i < kLevels; ++i)
        list.add (list.container (0xA0, 2, {i + 1, i + 1}));
    list.add (kSmallInteger);
    const auto start = std::chrono::steady_clock::now ();
    PL parsed = read (list.finish (0));
    EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count (), 1.0);
    for (uint64_t i = 0; i < kLevels; ++i)
    {
        ASSERT_EQ (parsed.size (), 2u);
        // Alternates between the first and the second element on the way down, so both references
        // have to lead to a whole subtree. Assigning parsed a part of itself relies on the
        // self-assignment behaviour tested above.
        parsed = parsed[size_t (i % 2)];
    }
    EXPECT_EQ (parsed, PL::integer (5));
}

// A string or data object that many references share is read once and
// shared, as containers are: one long string (or data) and an array
// referring to it a few hundred times reads in a small multiple of its size,
// and quickly, however long it is.
TEST (PropertyListSerialization, StringsAndDataSharedByManyReferencesReadInBoundedMemory)
{
    constexpr uint64_t kReferences = 300;
    struct Case
    {
        const char* name;
        uint64_t bytes;
        bool data;
        // Set far below the cost of a copy per reference: 300 copies of 1 MiB would take 300 MiB
        // against the 16 MiB allowed.
        size_t mostPeakBytes;
    };
    constexpr uint64_t kMiB = uint64_t {1} << 20;
    const Case cases[] = {
        {"1 MiB string", kMiB, false, 16 * kMiB},
        {"1 MiB data", kMiB, true, 16 * kMiB},
        {"16 MiB string", 16 * kMiB, false, 64 * kMiB},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        BinaryListBuilder list;
        // Object 0, the root, refers 300 times to object 1, the payload added next.
        list.add (list.container (0xA0, kReferences, std::vector<uint64_t> (kReferences, 1)));
        Bytes payload = longAsciiString (c.bytes);
        // Data uses the same layout as an ASCII string, with the count in a following integer, so
        // changing the marker is enough.
        if (c.data)
            payload[0] = 0x4F; // data of the same length
        list.add (payload);
        // Built before the measurement starts, so that the input is not counted.
        auto data = dataOf (list.finish (0));

        const Pelmora::Test::Allocations::PeakAllocation peak;
        const auto start = std::chrono::steady_clock::now ();
        // Calls the serializer directly because read makes its own NSData copy of the bytes, which
        // would raise the measured peak.
        PL parsed = NSPropertyListSerialization::propertyListWithData (data.get (), 0, nullptr, nullptr);
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
        EXPECT_LT (peak.peakGrowth (), c.mostPeakBytes);
        EXPECT_LT (seconds, 1.0);
        ASSERT_EQ (parsed.size (), kReferences);
        EXPECT_EQ (c.data ? parsed[size_t (0)].asData ().size () : parsed[size_t (0)].asString ().size (), c.bytes);
        // The first and the last reference must give the same content, so sharing has not cut the
        // payload short or mixed it up.
        EXPECT_EQ (parsed[kReferences - 1], parsed[size_t (0)]);
    }
}

// States saved before this library wrote binary lists itself were written
// by libplist, which uniques every value and uses references of any width:
// they read back whole.
TEST (PropertyListSerialization, BinaryListsWrittenByLibplistRead)
{
    // More than 65536 objects, so their numbers no longer fit two bytes.
    constexpr int kEntries = 70000; // references of three bytes
    plist_t dictionary = plist_new_dict ();
    PL expected = PL::dictionary ();
    for (int i = 0; i < kEntries; ++i)
    {
        const std::string key = "parameter" + std::to_string (i);
        // The dictionary takes over the new node, so freeing the dictionary at the end frees it
        // too. The values repeat in steps of seven, from 0 to 1.5, which gives libplist equal
        // reals to store once.
        plist_dict_set_item (dictionary, key.c_str (), plist_new_real (0.25 * (i % 7)));
        expected.set (key, PL::real (0.25 * (i % 7)));
    }
    plist_dict_set_item (dictionary, "name", plist_new_string ("gr\xC3\xBC\xC3\x9F"));
    expected.set ("name", PL::string ("gr\xC3\xBC\xC3\x9F"));
    // Handed over as the unsigned number 2^64 - 3, with the same 64 bits as -3, and expected back
    // as the signed value.
    plist_dict_set_item (dictionary, "count", plist_new_uint (uint64_t (-3)));
    expected.set ("count", PL::integer (-3));
    plist_dict_set_item (dictionary, "flags", plist_new_data ("\x01\x00\x02", 3));
    expected.set ("flags", PL::data (Bytes {1, 0, 2}));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin (dictionary, &bytes, &length);
    // Copied so that libplist's buffer can go back to libplist's own free function before the
    // parse.
    const Bytes written (bytes, bytes + length);
    plist_to_bin_free (bytes);
    plist_free (dictionary);
    EXPECT_EQ (read (written), expected);
}

// Lists written elsewhere: a keyed archive's UIDs, UTF-16 keys holding
// NUL, a 128-bit integer with an unsigned 64-bit value.
TEST (PropertyListSerialization, BinaryListsWithUidsNulKeysAnd128BitIntegersRead)
{
    BinaryListBuilder list;
    // Keys first, then values: objects 1, 2 and 3 are the keys of objects 4, 5 and 6. Object 5 is
    // an array that points on to object 7, so the order of the add calls below matters.
    list.add (list.container (0xD0, 3, {1, 2, 3, 4, 5, 6}));
    // The low four bits count UTF-16 units, not bytes: 2 units, so four bytes follow.
    list.add ({0x62, 0x00, 'k', 0x00, 0x00}); // UTF-16 "k\0"
    list.add ({0x54, '$', 't', 'o', 'p'});
    list.add ({0x53, 'b', 'i', 'g'});
    list.add ({0x80, 0x01}); // UID 1
    list.add ({0xA1, 7});
    // 0x14 announces 16 bytes, the high half first. With that half zero, the number still fits an
    // unsigned 64-bit integer.
    Bytes big {0x14};
    BinaryListBuilder::appendBigEndian (big, 0, 8);
    BinaryListBuilder::appendBigEndian (big, UINT64_MAX - 1, 8);
    list.add (big);
    // For a UID the low four bits are the number of bytes less one, so 0x81 is followed by two:
    // 0x01 0x00 is 256.
    list.add ({0x81, 0x01, 0x00}); // UID 256
    const PL parsed = read (list.finish (0));
    ASSERT_TRUE (parsed.isDictionary ());
    EXPECT_EQ (parsed[std::string ("k\0", 2)], PL::uid (1));
    EXPECT_EQ (parsed["$top"], PL::array ({PL::uid (256)}));
    EXPECT_EQ (parsed["big"], PL::unsignedInteger (UINT64_MAX - 1));

    // References of three bytes, as writers that use the fewest bytes make.
    BinaryListBuilder threeByteReferences (3);
    threeByteReferences.add (threeByteReferences.container (0xA0, 1, {1}));
    threeByteReferences.add (kSmallInteger);
    EXPECT_EQ (read (threeByteReferences.finish (0)), PL::array ({PL::integer (5)}));
}

TEST (PropertyListSerialization, XmlRoundTripKeepsEveryKind)
{
    // 365 whole days, because this format drops fractions of a second.
    const PL original = everyKind (86400.0 * 365, 0.1);
    const Bytes bytes = write (original, NSPropertyListXMLFormat_v1_0);
    EXPECT_TRUE (startsWith (bytes, "<?xml"));
    NSPropertyListFormat format = 0;
    EXPECT_EQ (read (bytes, &format), original);
    EXPECT_EQ (format, NSPropertyListXMLFormat_v1_0);
}

TEST (PropertyListSerialization, XmlDatesKeepTheirSecondsAcrossTheYearsOneTo9999)
{
    // 0001-01-01, 1900-01-01 (beyond 32-bit seconds), 9999-12-31T23:59:59.
    for (double seconds : {-63113904000.0, -3187296000.0, 252423993599.0})
    {
        SCOPED_TRACE (seconds);
        // The first and last values are the outermost seconds the XML writer takes; the refusal
        // tests below use the second before the one and the second after the other.
        const PL original = PL::array ({PL::date (seconds)});
        EXPECT_EQ (read (write (original, NSPropertyListXMLFormat_v1_0)), original);
    }
}

TEST (PropertyListSerialization, SpecialRealsSurviveBothFormats)
{
    // Comparing this list works because equality treats NaN as equal to NaN. The smallest denormal
    // and -1e308 lie near the ends of the range, where a text form with too few digits or a narrow
    // exponent would change them.
    const PL original = PL::array ({PL::real (std::numeric_limits<double>::infinity ()),
                                    PL::real (-std::numeric_limits<double>::infinity ()),
                                    PL::real (std::numeric_limits<double>::quiet_NaN ()),
                                    PL::real (std::numeric_limits<double>::denorm_min ()), PL::real (-1e308)});
    for (NSPropertyListFormat format : {NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0})
    {
        SCOPED_TRACE (format);
        EXPECT_EQ (read (write (original, format)), original);
    }
}

TEST (PropertyListSerialization, EveryTopLevelKindRoundTrips)
{
    const PL values[] = {PL::array ({PL::integer (1), PL::dictionary ({{"a", PL::integer (2)}})}),
                         PL::string ("top"),
                         PL::integer (-1),
                         PL::real (2.5),
                         PL::boolean (true),
                         PL::data (Bytes {9, 8, 7}),
                         PL::date (3600.0)};
    for (NSPropertyListFormat format : {NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0})
        for (const auto& value : values)
        {
            SCOPED_TRACE (format);
            const PL parsed = read (write (value, format));
            EXPECT_EQ (parsed, value);
            // None of the values is a dictionary, and a caller must be able to tell so before
            // using the result as one.
            EXPECT_FALSE (isKindOfDictionary (parsed));
        }
}

TEST (PropertyListSerialization, HundredThousandEntryDictionaryRoundTrips)
{
    // Above 65536, so object numbers need more than two bytes in the written list.
    constexpr int kEntries = 100000;
    PL::Dictionary entries;
    for (int i = 0; i < kEntries; ++i)
    {
        const std::string key = "parameter." + std::to_string (i);
        // Mixes three kinds: entry 0 is a real, entry 1 the integer -1, entry 2 the string "value
        // 2". The strings take just 50 different texts, so many entries hold equal ones.
        if (i % 3 == 0)
            entries.emplace (key, PL::real (i * 0.001));
        else if (i % 3 == 1)
            entries.emplace (key, PL::integer (-i));
        else
            entries.emplace (key, PL::string ("value " + std::to_string (i % 50)));
    }
    const PL original = PL::dictionary (std::move (entries));

    const auto start = std::chrono::steady_clock::now ();
    const Bytes bytes = write (original, NSPropertyListBinaryFormat_v1_0);
    const PL parsed = read (bytes);
    // Taken before the comparison, so the limit covers writing and reading alone.
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();

    EXPECT_TRUE (startsWith (bytes, kBinaryMagic));
    EXPECT_EQ (parsed.size (), static_cast<size_t> (kEntries));
    EXPECT_EQ (parsed, original);
    // Generous, sanitizers included; a quadratic step would take minutes.
    EXPECT_LT (seconds, 30.0);
}

TEST (PropertyListSerialization, NestingUpToTheLimitRoundTrips)
{
    // Wraps an integer in exactly depth containers, dictionary and array in turn. A depth of 3
    // gives a dictionary holding an array holding a dictionary, so the limit is tested across both
    // kinds.
    auto nested = [] (uint32_t depth) {
        PL value = PL::integer (1);
        for (uint32_t i = 0; i < depth; ++i)
            value = (i % 2) ? PL::array ({value}) : PL::dictionary ({{"k", value}});
        return value;
    };
    for (NSPropertyListFormat format : {NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0})
    {
        SCOPED_TRACE (format);
        // The formats have separate limits, so each is tested at its own edge.
        const uint32_t kLimit = format == NSPropertyListBinaryFormat_v1_0
                                    ? NSPropertyListSerialization::kMaxBinaryNestingDepth
                                    : NSPropertyListSerialization::kMaxNestingDepth;
        const PL deepest = nested (kLimit);
        EXPECT_EQ (read (write (deepest, format)), deepest);

        StrongRef<NSError> error;
        // One container more than the limit must be refused with an error. The pair of checks pins
        // the limit from both sides: a change of the constant moves the test with it, an
        // off-by-one in the writer fails it.
        EXPECT_FALSE (NSPropertyListSerialization::dataWithPropertyList (nested (kLimit + 1), format, 0, &error));
        ASSERT_TRUE (error);
        EXPECT_EQ (error->code (), NSPropertyListWriteInvalidError);
    }
}

// Hosts call getState and setState on threads whose stacks may be as small
// as macOS gives secondary threads (512 KiB): the deepest list either
// format accepts is written, read, compared and freed within that.
TEST (PropertyListSerialization, DeepestListsFitASmallThreadStack)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' frames are several times larger.
    constexpr size_t kSmallStack = size_t {8} * 512 * 1024;
#else
    constexpr size_t kSmallStack = size_t {512} * 1024;
#endif
    for (NSPropertyListFormat format : {NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0})
    {
        SCOPED_TRACE (format);
        const uint32_t depth = format == NSPropertyListBinaryFormat_v1_0
                                   ? NSPropertyListSerialization::kMaxBinaryNestingDepth
                                   : NSPropertyListSerialization::kMaxNestingDepth;
        bool equal = false;
        // Builds the value inside the thread as well, so that freeing the deep list when the
        // lambda ends also happens on the small stack.
        auto work = [&] {
            PL value = PL::integer (1);
            for (uint32_t i = 0; i < depth; ++i)
                value = (i % 2) ? PL::array ({value}) : PL::dictionary ({{"k", value}});
            equal = read (write (value, format)) == value;
        };
        // Uses pthreads because std::thread offers no way to choose the stack size.
        pthread_attr_t attributes;
        pthread_attr_init (&attributes);
        pthread_attr_setstacksize (&attributes, kSmallStack);
        pthread_t thread;
        // The thread function has to be a plain function pointer, which a lambda without captures
        // converts to. The real work reaches it through the argument, and stays alive because the
        // join below comes before the end of its scope.
        auto run = [] (void* argument) -> void* {
            (*static_cast<decltype (work)*> (argument)) ();
            return nullptr;
        };
        ASSERT_EQ (pthread_create (&thread, &attributes, run, &work), 0);
        // Makes the thread's write to equal visible here, so a plain bool is enough.
        pthread_join (thread, nullptr);
        pthread_attr_destroy (&attributes);
        EXPECT_TRUE (equal);
    }
}

//------------------------------------------------------------------------
// What the writer refuses

TEST (PropertyListSerialization, UnrepresentableValuesGiveNilAndAnError)
{
    // The byte strings fail in different ways: 0xC3 needs a continuation byte, which 0x28 is not;
    // ED A0 80 encodes the surrogate U+D800; C0 AF spends two bytes on a character that fits one.
    // NUL is refused for XML alone, as the binary format can hold it.
    struct Case
    {
        const char* name;
        PL value;
        NSPropertyListFormat format;
    } cases[] = {
        {"null", PL (), NSPropertyListBinaryFormat_v1_0},
        {"null in a dictionary", PL::dictionary ({{"k", PL ()}}), NSPropertyListBinaryFormat_v1_0},
        {"null in an array", PL::array ({PL::integer (1), PL ()}), NSPropertyListXMLFormat_v1_0},
        {"invalid UTF-8 string", PL::array ({PL::string ("\xC3\x28")}), NSPropertyListBinaryFormat_v1_0},
        {"UTF-8 surrogate", PL::string ("\xED\xA0\x80"), NSPropertyListBinaryFormat_v1_0},
        {"overlong UTF-8", PL::string ("\xC0\xAF"), NSPropertyListXMLFormat_v1_0},
        {"XML NUL in a string", PL::string (std::string ("a\0b", 3)), NSPropertyListXMLFormat_v1_0},
        {"invalid UTF-8 key", PL::dictionary ({{"\xFF", PL::integer (1)}}), NSPropertyListBinaryFormat_v1_0},
        {"NUL in a key", PL::dictionary ({{std::string ("k\0", 2), PL::integer (1)}}), NSPropertyListXMLFormat_v1_0},
        {"XML date before year 1", PL::date (-63113904001.0), NSPropertyListXMLFormat_v1_0},
        {"XML date after year 9999", PL::date (252423993600.0), NSPropertyListXMLFormat_v1_0},
        {"XML date NaN", PL::date (std::numeric_limits<double>::quiet_NaN ()), NSPropertyListXMLFormat_v1_0},
        {"OpenStep format", PL::dictionary (), NSPropertyListOpenStepFormat},
        {"unknown format", PL::dictionary (), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StrongRef<NSError> error;
        EXPECT_FALSE (NSPropertyListSerialization::dataWithPropertyList (c.value, c.format, 0, &error));
        ASSERT_TRUE (error);
        EXPECT_STREQ (error->domain (), NSCocoaErrorDomain);
        EXPECT_EQ (error->code (), NSPropertyListWriteInvalidError);
        // The code is the same for all these cases, so the description must at least hold some
        // text.
        EXPECT_GT (std::strlen (error->localizedDescription ()->UTF8String ()), 0u);
        // Without an error out-argument the answer is the same.
        EXPECT_FALSE (NSPropertyListSerialization::dataWithPropertyList (c.value, c.format, 0, nullptr));
    }
}

//------------------------------------------------------------------------
// What the reader accepts

TEST (PropertyListSerialization, XmlDictionaryWrittenByHandParses)
{
    // Written as a person or another program might, with tabs and line breaks between elements and
    // around the base64 text, which must not end up in the values. AAEC/w== decodes to 00 01 02
    // FF, and the date lies one day, 86400 seconds, after the reference date.
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>name</key>
	<string>Init &amp; &lt;Pad&gt;</string>
	<key>volume</key>
	<real>0.75</real>
	<key>voices</key>
	<integer>-16</integer>
	<key>on</key>
	<true/>
	<key>blob</key>
	<data>
	AAEC/w==
	</data>
	<key>saved</key>
	<date>2001-01-02T00:00:00Z</date>
	<key>list</key>
	<array>
		<string>a</string>
		<dict/>
	</array>
</dict>
</plist>
)";
    NSPropertyListFormat format = 0;
    const PL parsed = read (Bytes (xml.begin (), xml.end ()), &format);
    EXPECT_EQ (format, NSPropertyListXMLFormat_v1_0);
    EXPECT_TRUE (isKindOfDictionary (parsed));
    EXPECT_EQ (parsed, PL::dictionary ({
                           {"name", PL::string ("Init & <Pad>")},
                           {"volume", PL::real (0.75)},
                           {"voices", PL::integer (-16)},
                           {"on", PL::boolean (true)},
                           {"blob", PL::data (Bytes {0x00, 0x01, 0x02, 0xFF})},
                           {"saved", PL::date (86400.0)},
                           {"list", PL::array ({PL::string ("a"), PL::dictionary ()})},
                       }));
}

TEST (PropertyListSerialization, ArrayAtTheTopLevelParsesAsAnArray)
{
    const PL array = PL::array ({PL::dictionary ({{"a", PL::integer (1)}}), PL::string ("b")});
    for (NSPropertyListFormat format : {NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0})
    {
        const PL parsed = read (write (array, format));
        EXPECT_TRUE (parsed.isArray ());
        // The parse succeeds for an array, so a caller that expects a dictionary has to test the
        // kind as well as the error.
        EXPECT_FALSE (isKindOfDictionary (parsed));
        EXPECT_EQ (parsed, array);
    }
}

TEST (PropertyListSerialization, SharedScalarsAreAcceptedAndARepeatedKeyKeepsItsLastValue)
{
    // One key object and one value object referenced by many entries, the
    // way Foundation's writer stores repeated values once.
    BinaryListBuilder list (2);
    const size_t key = list.add (kAsciiKey);
    const size_t value = list.add ({0x53, 'v', 'a', 'l'});
    const size_t other = list.add (kSmallInteger);
    std::vector<uint64_t> inner {key, value};
    // Object 3, the dictionary {"k": "val"}, which the array below refers to 2000 times.
    const size_t innerDictionary = list.add (list.container (0xD0, 1, inner));
    std::vector<uint64_t> items (2000, innerDictionary);
    const size_t array = list.add (list.container (0xA0, items.size (), items));
    // Both keys are object 0. The first entry maps "k" to the array, the second to the integer 5;
    // the later one wins and the size is 1.
    const size_t repeated = list.add (list.container (0xD0, 2, {key, key, array, other}));

    const PL parsed = read (list.finish (repeated));
    ASSERT_TRUE (isKindOfDictionary (parsed));
    EXPECT_EQ (parsed.size (), 1u);
    EXPECT_EQ (parsed["k"], PL::integer (5));

    // The same objects finished with the array as root. The repeated dictionary is then reached
    // from nowhere, and the reader accepts that.
    const PL shared = read (list.finish (array));
    ASSERT_EQ (shared.size (), 2000u);
    EXPECT_EQ (shared[size_t {1999}], PL::dictionary ({{"k", PL::string ("val")}}));
}

//------------------------------------------------------------------------
// What the reader refuses, without crashing

TEST (PropertyListSerialization, MissingOrEmptyDataGivesNullAndAnError)
{
    StrongRef<NSError> error;
    // The data pointer itself is null here; the checks below pass existing data of length 0, and
    // the last one does so without an error argument.
    EXPECT_TRUE (NSPropertyListSerialization::propertyListWithData (nullptr, 0, nullptr, &error).isNull ());
    EXPECT_TRUE (error);
    EXPECT_TRUE (read (Bytes ()).isNull ());
    EXPECT_TRUE (
        NSPropertyListSerialization::propertyListWithData (dataOf (Bytes ()).get (), 0, nullptr, nullptr).isNull ());
}

TEST (PropertyListSerialization, HostileBinaryListsGiveNull)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        NSInteger code;
    };
    std::vector<Case> cases;

    {
        BinaryListBuilder list;
        list.add (list.container (0xA0, 1, {0})); // an array holding itself
        cases.push_back ({"cycle", list.finish (0), NSPropertyListReadCorruptError});
    }
    {
        BinaryListBuilder list;
        list.add (list.container (0xA0, 1, {1}));
        // Object 2 is the key and object 0, the outer array, the value. A check that follows
        // arrays alone would miss this cycle.
        list.add (list.container (0xD0, 1, {2, 0})); // back to the top
        list.add (kAsciiKey);
        cases.push_back ({"cycle through a dictionary", list.finish (0), NSPropertyListReadCorruptError});
    }
    {
        // 100,000 arrays, each holding the next: far past the nesting limit.
        constexpr uint64_t kChain = 100000;
        // Four-byte references, as the numbers run up to 100000. There is no cycle, so depth alone
        // has to stop the reader before it runs out of stack.
        BinaryListBuilder list (4);
        for (uint64_t i = 0; i < kChain; ++i)
            list.add (list.container (0xA0, 1, {i + 1}));
        list.add (kSmallInteger);
        cases.push_back ({"deep chain", list.finish (0), NSPropertyListReadCorruptError});
    }
    {
        // 65536 dictionaries sharing one 64 KiB key, which each dictionary
        // keeps a copy of: 4 GiB of copies from 450 KiB of input.
        constexpr uint64_t kDictionaries = 65536;
        BinaryListBuilder list (4);
        std::vector<uint64_t> dictionaries;
        for (uint64_t i = 0; i < kDictionaries; ++i)
            dictionaries.push_back (i + 1);
        list.add (list.container (0xA0, kDictionaries, dictionaries));
        // Objects 1 to 65536 are the dictionaries; 65537 is the long key and 65538 the integer,
        // matching the two objects added after the loop.
        for (uint64_t i = 0; i < kDictionaries; ++i)
            list.add (list.container (0xD0, 1, {kDictionaries + 1, kDictionaries + 2}));
        list.add (longAsciiString (65536));
        list.add (kSmallInteger);
        cases.push_back ({"a key copied beyond memory", list.finish (0), NSPropertyListReadCorruptError});
    }
    {
        BinaryListBuilder list;
        Bytes huge {0x5F, 0x13};
        // Claims 2^60 characters with none following, so the count has to be compared with the
        // bytes left before anything is allocated.
        BinaryListBuilder::appendBigEndian (huge, uint64_t {1} << 60, 8);
        list.add (huge);
        cases.push_back ({"string longer than the data", list.finish (0), NSPropertyListReadCorruptError});
    }
    {
        BinaryListBuilder list;
        list.add (list.container (0xA0, 1 << 20, {})); // a million references, none present
        cases.push_back ({"array longer than the data", list.finish (0), NSPropertyListReadCorruptError});
    }
    {
        BinaryListBuilder list;
        // Object 0 is the sole object, so 7 lies past the end of the offset table.
        list.add (list.container (0xA0, 1, {7})); // no object 7
        cases.push_back ({"dangling reference", list.finish (0), NSPropertyListReadCorruptError});
    }
    {
        BinaryListBuilder list;
        list.add (kSmallInteger);
        // One object exists, but the trailer claims 2^40. At four bytes an offset the table would
        // need 4 TiB, so the count must be held against the data's size.
        cases.push_back ({"object count beyond the table", list.finish (0, uint64_t {1} << 40),
                          NSPropertyListReadCorruptError});
        cases.push_back ({"root beyond the objects", list.finish (3), NSPropertyListReadCorruptError});
    }
    {
        BinaryListBuilder list;
        // A marker for plain ASCII does not vouch for the bytes: the reader still has to check
        // them, or the value would hold text that the writer refuses.
        list.add ({0x52, 0xC3, 0x28}); // invalid UTF-8 in an "ASCII" string
        cases.push_back ({"invalid UTF-8", list.finish (0), NSPropertyListReadCorruptError});
    }
    {
        BinaryListBuilder list;
        list.add ({0x61, 0xDC, 0x00}); // a low surrogate on its own
        cases.push_back ({"unpaired UTF-16 surrogate", list.finish (0), NSPropertyListReadCorruptError});
    }
    {
        BinaryListBuilder list;
        // A high half of 1 and a low half of 0 make 2^64, one more than the largest value a
        // property list integer holds.
        Bytes beyond64 {0x14};
        BinaryListBuilder::appendBigEndian (beyond64, 1, 8);
        BinaryListBuilder::appendBigEndian (beyond64, 0, 8);
        list.add (beyond64);
        cases.push_back ({"integer beyond 64 bits", list.finish (0), NSPropertyListReadCorruptError});
    }
    {
        BinaryListBuilder list;
        // Object 1, the integer, serves as both key and value; it is a valid object, just not
        // allowed as a key.
        list.add (list.container (0xD0, 1, {1, 1})); // an integer as the key
        list.add (kSmallInteger);
        cases.push_back ({"key that is no string", list.finish (0), NSPropertyListReadCorruptError});
    }
    {
        BinaryListBuilder list;
        list.add ({0x00}); // the null object
        cases.push_back ({"null object", list.finish (0), NSPropertyListReadCorruptError});
    }
    {
        BinaryListBuilder list;
        list.add (kSmallInteger);
        Bytes other = list.finish (0);
        // Bytes 6 and 7 of the header are the version digits. The rest of the list stays valid, so
        // the expected code is the one for an unknown version and not the one for corrupt data.
        other[6] = '1';
        other[7] = '5';
        cases.push_back ({"other version", other, NSPropertyListReadUnknownVersionError});
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto start = std::chrono::steady_clock::now ();
        StrongRef<NSError> error;
        auto data = dataOf (c.bytes);
        // Calls the serializer directly, because read checks the error's domain but does not hand
        // its code back.
        EXPECT_TRUE (NSPropertyListSerialization::propertyListWithData (data.get (), 0, nullptr, &error).isNull ());
        ASSERT_TRUE (error);
        EXPECT_EQ (error->code (), c.code);
        // A limit on time as well: several of these lists are small but would cost enormous work
        // or memory if their claims were followed.
        EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count (), 5.0);
    }
}

TEST (PropertyListSerialization, DeeplyNestedXmlGivesNull)
{
    constexpr int kDepth = 200000;
    std::string xml;
    for (int i = 0; i < kDepth; ++i)
        xml += "<array>";
    xml += "<true/>";
    // Keeps the text before the closing tags are added, so the reader meets the same depth once
    // with matching end tags and once with the input ending inside the innermost array.
    const std::string unclosed = xml;
    for (int i = 0; i < kDepth; ++i)
        xml += "</array>";
    EXPECT_TRUE (read (xml).isNull ());
    EXPECT_TRUE (read (unclosed).isNull ());
}

TEST (PropertyListSerialization, TruncatedAndZeroPaddedBinaryListsGiveNull)
{
    const Bytes whole = write (everyKind (12.5, 0.1), NSPropertyListBinaryFormat_v1_0);
    // Shows that the uncut list parses, so the nulls in the loop come from the damage.
    ASSERT_FALSE (read (whole).isNull ());
    for (size_t length = 0; length < whole.size (); ++length)
    {
        SCOPED_TRACE (length);
        const auto cut = whole.begin () + static_cast<std::ptrdiff_t> (length);
        EXPECT_TRUE (read (Bytes (whole.begin (), cut)).isNull ());

        // A blob cut short and filled up with zeros to its announced length.
        Bytes padded (whole.begin (), cut);
        // Keeps the original size, so a length check cannot catch it. Cuts before the trailer
        // leave the last 32 bytes zero, with no objects and widths of 0. The list's last byte, the
        // low byte of the table offset, must not be zero: padding a cut of one byte would then
        // restore the whole list.
        padded.resize (whole.size (), 0);
        EXPECT_TRUE (read (padded).isNull ());
    }
}

TEST (PropertyListSerialization, RandomBytesGiveNull)
{
    // A fixed seed gives the same bytes on each run, so a failing round named by the trace can be
    // repeated.
    std::mt19937 random (20260101);
    // The prefixes take turns by round, 1000 rounds each, so that part of the random bytes gets
    // past the recognition of the format and reaches the parsers behind it.
    const std::string prefixes[] = {"", "bplist00", "<?xml version=\"1.0\"?><plist>", "<dict><key>", "<"};
    for (size_t round = 0; round < 5000; ++round)
    {
        const std::string& prefix = prefixes[round % std::size (prefixes)];
        Bytes bytes (prefix.begin (), prefix.end ());
        // From 0 to 199 bytes, so a prefix standing alone is covered too.
        const size_t length = random () % 200;
        for (size_t i = 0; i < length; ++i)
            bytes.push_back (static_cast<uint8_t> (random ()));
        SCOPED_TRACE (round);
        EXPECT_TRUE (read (bytes).isNull ());
    }
}

TEST (PropertyListSerialization, DamagedBinaryAndXmlListsNeverCrash)
{
    // Random byte changes to valid lists parse to something or to null (with
    // an error); under the sanitizers this also checks that every read stays
    // in bounds and every allocation is freed.
    std::mt19937 random (7);
    const PL original = everyKind (5.0, 0.1);
    for (NSPropertyListFormat format : {NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0})
    {
        const Bytes valid = write (original, format);
        size_t parsedCount = 0;
        for (int round = 0; round < 3000; ++round)
        {
            Bytes damaged = valid;
            // One to four changes. Two may fall on the same byte, and a new byte may equal the old
            // one, so a round can leave the list as it was.
            const int changes = 1 + static_cast<int> (random () % 4);
            for (int i = 0; i < changes; ++i)
                damaged[random () % damaged.size ()] = static_cast<uint8_t> (random ());
            SCOPED_TRACE (round);
            // Either outcome is accepted here; read itself checks that null comes with an error
            // and a value without one.
            const PL parsed = read (damaged);
            if (parsed.isNull ())
                continue;
            ++parsedCount;
            // Whatever parses is a value the binary writer takes back
            // unchanged, unless it holds a string the writer refuses.
            auto rewritten = NSPropertyListSerialization::dataWithPropertyList (parsed,
                                                                                NSPropertyListBinaryFormat_v1_0, 0,
                                                                                nullptr);
            // A null result means that the writer refused the value, which is allowed, so there is
            // nothing to compare.
            if (rewritten)
            {
                EXPECT_EQ (read (bytesOf (rewritten)), parsed);
            }
        }
        // Most single changes hit a value's bytes and still parse; some
        // hit structure and do not.
        EXPECT_GT (parsedCount, 0u);
        // Together with the check above, this shows that the damage reached both outcomes; a
        // reader that accepted or refused everything would fail one of the two.
        EXPECT_LT (parsedCount, 3000u);
    }
}

} // namespace
} // namespace Pelmora::platform
