#include "platform/foundation.h"

#include <cstring>

namespace platform {

StrongRef<NSString> NSString::stringWithUTF8String (const char* text)
{
    if (!text)
        return nullptr;
    return StrongRef<NSString>::adopt (new NSString (text));
}

StrongRef<NSError> NSError::errorWithDomain (const char* domain, NSInteger code,
                                             const char* localizedDescription)
{
    return StrongRef<NSError>::adopt (new NSError (domain ? domain : "", code,
                                                   localizedDescription ? localizedDescription : ""));
}

StrongRef<NSString> NSError::localizedDescription () const
{
    return NSString::stringWithUTF8String (descriptionText.c_str ());
}

StrongRef<NSData> NSData::dataWithBytes (const void* bytes, NSUInteger length)
{
    // Starts zero-filled, so null bytes with a length of 4 yield four zeros.
    std::vector<uint8_t> copy (length);
    if (length && bytes)
        std::memcpy (copy.data (), bytes, length);
    return StrongRef<NSData>::adopt (new NSData (std::move (copy)));
}

StrongRef<NSArray> NSArray::arrayWithObjects (std::vector<StrongRef<Object>> objects)
{
    return StrongRef<NSArray>::adopt (new NSArray (std::move (objects)));
}

} // namespace platform
