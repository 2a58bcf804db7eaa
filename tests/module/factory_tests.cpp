// The class factory as a host reads it: factory information, the two class
// records in all three forms, and what createInstance makes of class and
// interface IDs.

#include "support/plugininstance.h"
#include "support/pluginhost.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using namespace Steinberg;
using Pelmora::Test::PluginClass;

constexpr const char* kExpectedVendor = "Vellumor";
constexpr const char* kExpectedCategory = "Audio Module Class";
constexpr const char* kExpectedSubCategories = "Instrument|Synth";
constexpr const char* kExpectedVersion = "1.0.1";
constexpr int32 kExpectedClassCount = 2;

// The first get yields the hosting wrapper's smart pointer, the second the bare interface. No
// reference is added, so a caller must not release the result. Each test asserts that the module
// is loaded before it comes here.
IPluginFactory* rawFactory ()
{
    return Pelmora::Test::bundleFactory ().get ().get ();
}

// The class ID's 16 bytes, read from its hex digits (most significant byte of
// each 32-bit word first, as the SDK stores an FUID outside COM builds).
std::array<uint8_t, 16> classIDBytes (const char* hex)
{
    // Two digits make one byte, so the string needs 32 hex digits without dashes; a leading "4A"
    // gives 0x4A as byte 0.
    std::array<uint8_t, 16> bytes {};
    for (size_t i = 0; i < bytes.size (); ++i)
        bytes[i] = static_cast<uint8_t> (std::stoi (std::string (hex + 2 * i, 2), nullptr, 16));
    return bytes;
}

// Copies the ID out of its raw char array, so that == compares all 16 bytes and not two addresses.
std::array<uint8_t, 16> recordBytes (const TUID cid)
{
    std::array<uint8_t, 16> bytes {};
    std::memcpy (bytes.data (), cid, bytes.size ());
    return bytes;
}

// UTF-16 fields of PClassInfoW hold ASCII here; compare them as ASCII.
std::string ascii (const char16* text, size_t capacity)
{
    // The capacity bounds the loop because a field that is completely full may have no terminator.
    std::string result;
    for (size_t i = 0; i < capacity && text[i]; ++i)
        result.push_back (text[i] < 0x80 ? static_cast<char> (text[i]) : '?');
    return result;
}

// The interface has no call that reads the count, but release returns what is left after it.
// Paired with addRef, that is the count as it was before, and the object ends up unchanged.
uint32 referenceCount (FUnknown* object)
{
    object->addRef ();
    return object->release ();
}

//------------------------------------------------------------------------
TEST (Factory, InfoNamesTheVendorAndUnicodeFlag)
{
    ASSERT_TRUE (Pelmora::Test::bundleModule ());
    PFactoryInfo info;
    ASSERT_EQ (rawFactory ()->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, kExpectedVendor);
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
    // Pins the number behind the named constant, since hosts read the number. Equality also rules
    // out any other flag.
    EXPECT_EQ (info.flags, 16);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ (std::string (info.url).rfind ("http", 0), 0u) << info.url;
    EXPECT_EQ (std::string (info.email).rfind ("mailto:", 0), 0u) << info.email;
}

TEST (Factory, ListsExactlyTheTwoClassesMpeFirst)
{
    ASSERT_TRUE (Pelmora::Test::bundleModule ());
    ASSERT_EQ (rawFactory ()->countClasses (), kExpectedClassCount);
    const auto& expected = Pelmora::Test::expectedPluginClasses ();
    // Fatal on a mismatch, because the loop below indexes the expected list up to this count.
    ASSERT_EQ (expected.size (), static_cast<size_t> (kExpectedClassCount));
    for (int32 index = 0; index < kExpectedClassCount; ++index)
    {
        PClassInfo info;
        ASSERT_EQ (rawFactory ()->getClassInfo (index, &info), kResultOk);
        // Compared position by position, so the right classes in the wrong order fail too.
        EXPECT_STREQ (info.name, expected[static_cast<size_t> (index)].name) << "class index " << index;
    }

    // The hosting classes' view agrees.
    const auto classes = Pelmora::Test::bundleFactory ().classInfos ();
    ASSERT_EQ (classes.size (), expected.size ());
    for (size_t index = 0; index < classes.size (); ++index)
        EXPECT_EQ (classes[index].name (), expected[index].name);
}

TEST (Factory, AnswersNoRecordPastTheLastClass)
{
    ASSERT_TRUE (Pelmora::Test::bundleModule ());
    PClassInfo info;
    PClassInfo2 info2;
    PClassInfoW infoW;
    // Asks the factory for the newer interface; the pointer is null when it is not supported, and
    // otherwise holds a reference of its own until the test ends.
    auto factory2 = FUnknownPtr<IPluginFactory2> (rawFactory ());
    auto factory3 = FUnknownPtr<IPluginFactory3> (rawFactory ());
    ASSERT_TRUE (factory2);
    ASSERT_TRUE (factory3);
    // Valid indexes are 0 and 1, so the class count itself is the first one without a record.
    EXPECT_EQ (rawFactory ()->getClassInfo (kExpectedClassCount, &info), kInvalidArgument);
    EXPECT_EQ (factory2->getClassInfo2 (kExpectedClassCount, &info2), kInvalidArgument);
    EXPECT_EQ (factory3->getClassInfoUnicode (kExpectedClassCount, &infoW), kInvalidArgument);
}

TEST (Factory, GetPluginFactoryReturnsTheSameFactoryWithOneMoreReference)
{
    ASSERT_TRUE (Pelmora::Test::bundleModule ());
    auto getPluginFactory = reinterpret_cast<GetFactoryProc> (Pelmora::Test::bundleSymbol ("GetPluginFactory"));
    ASSERT_NE (getPluginFactory, nullptr);

    // The hosting wrapper holds references too, so the test counts from the present number and not
    // from a fixed one.
    const uint32 before = referenceCount (rawFactory ());
    IPluginFactory* first = getPluginFactory ();
    IPluginFactory* second = getPluginFactory ();
    EXPECT_EQ (first, rawFactory ());
    EXPECT_EQ (second, rawFactory ());
    EXPECT_EQ (referenceCount (rawFactory ()), before + 2);
    // Each call to GetPluginFactory handed over a reference that has to be given back. The checks
    // above are non-fatal, so these releases run even when one of them fails and the shared
    // factory keeps no surplus references.
    first->release ();
    second->release ();
    EXPECT_EQ (referenceCount (rawFactory ()), before);
}

TEST (Factory, UnknownClassIDCreatesNothing)
{
    ASSERT_TRUE (Pelmora::Test::bundleModule ());
    const TUID unknownClass = INLINE_UID (0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF);
    // Starts out non-null, pointing at itself, so the null check below proves that the failed call
    // cleared it.
    void* object = &object;
    EXPECT_NE (rawFactory ()->createInstance (unknownClass, Vst::IComponent::iid, &object), kResultOk);
    EXPECT_EQ (object, nullptr);
}

//------------------------------------------------------------------------
// Every record field, per class.
class FactoryClassRecord : public ::testing::TestWithParam<int32>
{
protected:
    // The test parameter is the class index, used both for the factory's records and for this
    // list, so the two must be in the same order. An index past the list throws.
    const PluginClass& expected () const
    {
        return Pelmora::Test::expectedPluginClasses ().at (static_cast<size_t> (GetParam ()));
    }
    void SetUp () override { ASSERT_TRUE (Pelmora::Test::bundleModule ()); }
};

TEST_P (FactoryClassRecord, ClassInfo)
{
    PClassInfo info;
    ASSERT_EQ (rawFactory ()->getClassInfo (GetParam (), &info), kResultOk);
    EXPECT_EQ (recordBytes (info.cid), classIDBytes (expected ().classID));
    EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
    // The largest int32, pinned as a number beside its name.
    EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ (info.category, kExpectedCategory);
    EXPECT_STREQ (info.name, expected ().name);
}

TEST_P (FactoryClassRecord, ClassInfo2)
{
    auto factory2 = FUnknownPtr<IPluginFactory2> (rawFactory ());
    ASSERT_TRUE (factory2);
    PClassInfo2 info;
    ASSERT_EQ (factory2->getClassInfo2 (GetParam (), &info), kResultOk);
    EXPECT_EQ (recordBytes (info.cid), classIDBytes (expected ().classID));
    EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
    EXPECT_STREQ (info.category, kExpectedCategory);
    EXPECT_STREQ (info.name, expected ().name);
    EXPECT_EQ (info.classFlags, 0u);
    EXPECT_STREQ (info.subCategories, kExpectedSubCategories);
    // The class names no vendor of its own, which leaves the one in the factory's information to
    // apply.
    EXPECT_STREQ (info.vendor, "");
    EXPECT_STREQ (info.version, kExpectedVersion);
    // The SDK version the module was built against ("VST 3.7.10" here).
    EXPECT_STREQ (info.sdkVersion, kVstVersionString);
}

TEST_P (FactoryClassRecord, ClassInfoUnicode)
{
    auto factory3 = FUnknownPtr<IPluginFactory3> (rawFactory ());
    ASSERT_TRUE (factory3);
    PClassInfoW info;
    ASSERT_EQ (factory3->getClassInfoUnicode (GetParam (), &info), kResultOk);
    EXPECT_EQ (recordBytes (info.cid), classIDBytes (expected ().classID));
    EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
    EXPECT_STREQ (info.category, kExpectedCategory);
    // The wide fields are narrowed before the comparison; a character outside ASCII would turn
    // into '?' and fail it.
    EXPECT_EQ (ascii (info.name, PClassInfo::kNameSize), expected ().name);
    EXPECT_EQ (info.classFlags, 0u);
    EXPECT_STREQ (info.subCategories, kExpectedSubCategories);
    EXPECT_EQ (ascii (info.vendor, PClassInfoW::kVendorSize), "");
    EXPECT_EQ (ascii (info.version, PClassInfoW::kVersionSize), kExpectedVersion);
    EXPECT_EQ (ascii (info.sdkVersion, PClassInfoW::kVersionSize), kVstVersionString);
}

// The indexes are written out, so a further class needs its index added here as well as a new
// kExpectedClassCount. The empty prefix leaves only the suite's name in front, and the class
// supplies the readable suffix.
INSTANTIATE_TEST_SUITE_P (, FactoryClassRecord, ::testing::Values (0, 1), [] (const auto& paramInfo) {
    return Pelmora::Test::pluginClassTestName (
        Pelmora::Test::expectedPluginClasses ().at (static_cast<size_t> (paramInfo.param)));
});

//------------------------------------------------------------------------
// createInstance per class and requested interface.
struct InterfaceRequest
{
    const char* name;
    const FUID& iid; // a reference, so the table needs no initialised FUID
    bool answered;
};

// The last entry is a real interface, but one that belongs to the factory and not to the instances
// it makes, so asking a new instance for it must fail.
const InterfaceRequest kInterfaceRequests[] = {
    {"IComponent", Vst::IComponent::iid, true},
    {"IAudioProcessor", Vst::IAudioProcessor::iid, true},
    {"IEditController", Vst::IEditController::iid, true},
    {"IMidiMapping", Vst::IMidiMapping::iid, true},
    {"FUnknown", FUnknown::iid, true},
    {"IPluginFactory", IPluginFactory::iid, false},
};

// Takes the class record itself as its parameter, where FactoryClassRecord takes an index, because
// instances are requested by class ID.
class FactoryCreateInstance : public ::testing::TestWithParam<PluginClass>
{
protected:
    void SetUp () override { ASSERT_TRUE (Pelmora::Test::bundleModule ()); }
};

TEST_P (FactoryCreateInstance, AnswersEachProcessorInterfaceAndNoOther)
{
    const auto uid = Pelmora::Test::classUID (GetParam ());
    for (const auto& request : kInterfaceRequests)
    {
        // Reset to a non-null value for every request, so a null left by an earlier one cannot
        // pass for a cleared result.
        void* object = &object;
        const tresult result = rawFactory ()->createInstance (uid.data (), request.iid, &object);
        if (request.answered)
        {
            EXPECT_EQ (result, kResultOk) << request.name;
            // Fatal, because the object is dereferenced next.
            ASSERT_NE (object, nullptr) << request.name;
            // The caller holds the only reference.
            auto* unknown = static_cast<FUnknown*> (object);
            // A result of 0 means that the object is gone and that creating it left no stray
            // reference behind; the pointer must not be used afterwards.
            EXPECT_EQ (unknown->release (), 0u) << request.name;
        }
        else
        {
            // Any failure code will do; what counts is that no object comes with it.
            EXPECT_NE (result, kResultOk) << request.name;
            EXPECT_EQ (object, nullptr) << request.name;
        }
    }
}

// The list is read while the tests are being registered, before any SetUp has run.
INSTANTIATE_TEST_SUITE_P (, FactoryCreateInstance, ::testing::ValuesIn (Pelmora::Test::expectedPluginClasses ()),
                          [] (const auto& paramInfo) { return Pelmora::Test::pluginClassTestName (paramInfo.param); });

} // namespace
