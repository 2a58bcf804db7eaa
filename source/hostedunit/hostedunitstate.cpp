// The unit's full state as bytes: its fullState dictionary written as a
// binary property list (format 200), and read back from any property-list
// format the platform parses. Only a dictionary is ever handed to the unit.
// What went wrong goes back to the caller, with the platform's words when
// the property list could not be written or read.
#include "hostedunit.h"

#include "errordescription.h"
#include "hostedunitrecord.h"

#include "platform/propertylistserialization.h"

#include <string>
#include <utility>

namespace Pelmora {
namespace {

using namespace platform;

constexpr NSPropertyListFormat kBlobFormat = NSPropertyListBinaryFormat_v1_0;
constexpr NSPropertyListWriteOptions kWriteOptions = 0;

constexpr const char* kNoErrorDescription = "no description";

StateResult result (StateStatus status, std::string errorText = {})
{
    return StateResult {status, std::move (errorText)};
}

} // namespace

StateResult HostedUnit::getFullStateBlob (std::vector<uint8_t>& blob) const
{
    blob.clear ();
    const Record& record = *sharedRecord;
    if (!record.audioUnit)
        return result (StateStatus::noUnit);
    PropertyList fullState;
    try
    {
        fullState = record.audioUnit->fullState ();
    }
    catch (...)
    {
        return result (StateStatus::unitFailed);
    }
    if (fullState.isNull ())
        return result (StateStatus::noState);
    StrongRef<NSError> error;
    StrongRef<NSData> data =
        NSPropertyListSerialization::dataWithPropertyList (fullState, kBlobFormat, kWriteOptions, &error);
    if (!data)
        return result (StateStatus::notWritable, describeError (error.get (), kNoErrorDescription));
    const auto* bytes = static_cast<const uint8_t*> (data->bytes ());
    blob.assign (bytes, bytes + data->length ());
    return result (StateStatus::done);
}

StateResult HostedUnit::setFullStateBlob (const std::vector<uint8_t>& blob)
{
    const Record& record = *sharedRecord;
    if (!record.audioUnit)
        return result (StateStatus::noUnit);
    if (blob.empty ())
        return result (StateStatus::noState);
    StrongRef<NSData> data = NSData::dataWithBytes (blob.data (), blob.size ());
    StrongRef<NSError> error;
    const PropertyList parsed =
        NSPropertyListSerialization::propertyListWithData (data.get (), NSPropertyListImmutable, nullptr, &error);
    if (parsed.isNull ())
        return result (StateStatus::unreadable, describeError (error.get (), kNoErrorDescription));
    if (!isKindOfDictionary (parsed))
        return result (StateStatus::notADictionary);
    try
    {
        record.audioUnit->setFullState (parsed);
    }
    catch (...)
    {
        // the unit refused the state, and keeps whatever state it is left with
        return result (StateStatus::unitFailed);
    }
    return result (StateStatus::done);
}

} // namespace Pelmora
