// libFuzzer target: arbitrary bytes as the state stream handed to setState
// of one instance of the built bundle (loaded once through the SDK's hosting
// classes), whose unit is a fake registered in process that counts every
// setFullState. Besides the sanitizers' findings (crashes, leaks, undefined
// behaviour), each input is checked against what its bytes mean:
//   - the answer: kResultOk, or kResultFalse when a positive length is
//     followed by nothing or by a whole blob that holds no dictionary;
//   - the unit is given a state exactly when the length is positive, all of
//     its bytes are there and they parse to a dictionary, and then it holds
//     that dictionary;
//   - the stream is read no further than the length field, the blob and,
//     after a blob the unit took (or a length of 0), the controller
//     section: its four-byte tag, and the rest only after a tag that is
//     one.
#include "fakeunits/fakeunitregistration.h"
#include "hostinstance.h"
#include "platform/propertylist.h"
#include "platform/propertylistserialization.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/module.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace Steinberg;
using Pelmora::platform::PropertyList;

constexpr char kPlainClassID[] = "A3AA8E0D254C4984BC440E8D565B5B68";
constexpr size_t kLengthFieldSize = 4;
constexpr uint8_t kSectionTag[] = {'P', 'M', 'C', 'V'};
constexpr size_t kSectionTagSize = sizeof (kSectionTag);
constexpr size_t kSectionSize = 200;

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "state_fuzzer: %s\n", what);
    std::abort ();
}

PropertyList initialState ()
{
    PropertyList state = PropertyList::dictionary ();
    state.set ("presetName", PropertyList::string ("Init"));
    return state;
}

// The instance and its unit for the whole run. Held by a pointer that is
// never freed: the module stays loaded until the process ends, as hosts
// keep it, and what the pointer reaches is not a leak.
struct FuzzHost
{
    FuzzHost () : registration (holding (initialState ()))
    {
        std::string error;
        module = VST3::Hosting::Module::create (PELMORA_BUNDLE_PATH, error);
        if (!module)
            fail (("cannot load the bundle: " + error).c_str ());
        if (!instance.create (module->getFactory (), *VST3::UID::fromString (std::string (kPlainClassID))) ||
            instance.initialize () != kResultOk)
            fail ("the bundle made no initialized instance");
        unit = registration.probe ().lastUnit ();
        if (!unit)
            fail ("the instance loaded no fake unit");
    }

    static Pelmora::FakeUnits::FakeUnitConfig holding (PropertyList state)
    {
        Pelmora::FakeUnits::FakeUnitConfig config;
        config.fullState = std::move (state);
        return config;
    }

    Pelmora::FakeUnits::FakeUnitRegistration registration;
    VST3::Hosting::Module::Ptr module;
    Pelmora::Hosting::HostInstance instance;
    Pelmora::FakeUnits::FakeUnit* unit {nullptr};
};

FuzzHost* fuzzHost = nullptr;

int32 lengthField (const uint8_t* data)
{
    return int32 (uint32_t (data[0]) | uint32_t (data[1]) << 8 | uint32_t (data[2]) << 16 | uint32_t (data[3]) << 24);
}

// What setState must do with these bytes.
struct Expectation
{
    tresult result {kResultOk};
    std::optional<PropertyList> applied;
    int64 positionAfter {0};
};

Expectation expectationFor (const uint8_t* data, size_t size)
{
    Expectation expected;
    if (size < kLengthFieldSize)
    {
        expected.positionAfter = int64 (size);
        return expected;
    }
    const int32 length = lengthField (data);
    const size_t available = size - kLengthFieldSize;
    if (length < 0)
    {
        expected.positionAfter = kLengthFieldSize;
        return expected;
    }
    expected.positionAfter = int64 (kLengthFieldSize + std::min (available, size_t (length)));
    if (length > 0 && available == 0)
        expected.result = kResultFalse;
    if (available < size_t (length))
        return expected;
    if (length > 0)
    {
        const auto blob = Pelmora::platform::NSData::dataWithBytes (data + kLengthFieldSize, size_t (length));
        PropertyList parsed =
            Pelmora::platform::NSPropertyListSerialization::propertyListWithData (blob.get (), 0, nullptr, nullptr);
        if (!parsed.isDictionary ())
        {
            expected.result = kResultFalse;
            return expected;
        }
        expected.applied = std::move (parsed);
    }
    // The controller section's tag, and the rest of it after a tag that is one.
    const size_t afterBlob = available - size_t (length);
    const uint8_t* section = data + kLengthFieldSize + size_t (length);
    size_t sectionRead = std::min (afterBlob, kSectionTagSize);
    if (sectionRead == kSectionTagSize && std::equal (section, section + kSectionTagSize, kSectionTag))
        sectionRead = std::min (afterBlob, kSectionSize);
    expected.positionAfter += int64 (sectionRead);
    return expected;
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzHost = new FuzzHost;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzHost& host = *fuzzHost;
    const int setsBefore = host.unit->fullStateSetCount ();
    const PropertyList stateBefore = host.unit->fullState ();

    // Read in place; the stream never writes to memory it does not own.
    MemoryStream stream (const_cast<uint8_t*> (data), TSize (size));
    const tresult result = host.instance.component ()->setState (&stream);

    const Expectation expected = expectationFor (data, size);
    if (result != expected.result)
        fail ("setState gave another answer than the stream deserves");
    int64 position = -1;
    stream.tell (&position);
    if (position != expected.positionAfter)
        fail ("setState read beyond the length field and the blob, or less of them");
    const int sets = host.unit->fullStateSetCount () - setsBefore;
    if (expected.applied)
    {
        if (sets != 1)
            fail ("a complete dictionary blob was not applied exactly once");
        if (host.unit->fullState () != *expected.applied)
            fail ("the unit holds another dictionary than the blob's");
    }
    else
    {
        if (sets != 0)
            fail ("the unit was given a state from a blob that is incomplete or holds no dictionary");
        if (host.unit->fullState () != stateBefore)
            fail ("the unit's state changed without a complete dictionary blob");
    }
    return 0;
}
