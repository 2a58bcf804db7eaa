// The unit's full state as bytes: its fullState dictionary written as a
// binary property list (format 200), and read back from any property-list
// format the platform parses. Only a dictionary is ever handed to the unit.
#include "hostedunit.h"

#include "hostedunitrecord.h"

#include "platform/propertylistserialization.h"

namespace Pelmora {
namespace {

using namespace platform;

constexpr NSPropertyListFormat kBlobFormat = NSPropertyListBinaryFormat_v1_0;
constexpr NSPropertyListWriteOptions kWriteOptions = 0;

// The unit's state, or null; a unit that throws has none to give.
PropertyList fullStateOf (const AUAudioUnit& unit)
{
    try
    {
        return unit.fullState ();
    }
    catch (...)
    {
        return {};
    }
}

} // namespace

std::vector<uint8_t> HostedUnit::getFullStateBlob () const
{
    std::vector<uint8_t> blob;
    getFullStateBlob (blob);
    return blob;
}

bool HostedUnit::getFullStateBlob (std::vector<uint8_t>& blob) const
{
    blob.clear ();
    const Record& record = *sharedRecord;
    if (!record.audioUnit)
        return true;
    const PropertyList fullState = fullStateOf (*record.audioUnit);
    if (fullState.isNull ())
        return true;
    StrongRef<NSError> error; // dropped: the caller only learns that it failed
    StrongRef<NSData> data =
        NSPropertyListSerialization::dataWithPropertyList (fullState, kBlobFormat, kWriteOptions, &error);
    if (!data)
        return false;
    const auto* bytes = static_cast<const uint8_t*> (data->bytes ());
    blob.assign (bytes, bytes + data->length ());
    return true;
}

bool HostedUnit::setFullStateBlob (const std::vector<uint8_t>& blob)
{
    const Record& record = *sharedRecord;
    if (!record.audioUnit || blob.empty ())
        return true;
    StrongRef<NSData> data = NSData::dataWithBytes (blob.data (), blob.size ());
    StrongRef<NSError> error; // dropped: bytes that do not parse change nothing
    const PropertyList parsed =
        NSPropertyListSerialization::propertyListWithData (data.get (), NSPropertyListImmutable, nullptr, &error);
    if (!isKindOfDictionary (parsed))
        return false;
    try
    {
        record.audioUnit->setFullState (parsed);
        return true;
    }
    catch (...)
    {
        // the unit refused the state, and keeps whatever state it is left with
        return false;
    }
}

} // namespace Pelmora
