#include "platform/foundation.h"

#include <cstring>

namespace Pelmora::platform {

StrongRef<NSString> NSString::stringWithUTF8String (const char* text)
{
    if (!text)
        return nullptr;
    return StrongRef<NSString>::adopt (new NSString (text));
}

StrongRef<NSString> NSString::stringWithCharacters (const char16_t* characters, NSUInteger length)
{
    std::string utf8;
    bool utf8Form = true;
    auto append = [&utf8] (uint32_t codePoint) {
        if (codePoint < 0x80)
        {
            utf8 += char (codePoint);
            return;
        }
        if (codePoint < 0x800)
        {
            utf8 += char (0xC0 | (codePoint >> 6));
        }
        else
        {
            if (codePoint < 0x10000)
            {
                utf8 += char (0xE0 | (codePoint >> 12));
            }
            else
            {
                utf8 += char (0xF0 | (codePoint >> 18));
                utf8 += char (0x80 | ((codePoint >> 12) & 0x3F));
            }
            utf8 += char (0x80 | ((codePoint >> 6) & 0x3F));
        }
        utf8 += char (0x80 | (codePoint & 0x3F));
    };
    for (NSUInteger i = 0; characters && i < length; ++i)
    {
        const uint32_t unit = characters[i];
        const bool high = unit >= 0xD800 && unit < 0xDC00;
        const bool low = unit >= 0xDC00 && unit < 0xE000;
        if (high && i + 1 < length && characters[i + 1] >= 0xDC00 && characters[i + 1] < 0xE000)
        {
            append (0x10000 + ((unit - 0xD800) << 10) + (uint32_t (characters[i + 1]) - 0xDC00));
            ++i;
        }
        else if (high || low)
        {
            utf8Form = false;
        }
        else
        {
            append (unit);
        }
    }
    return StrongRef<NSString>::adopt (new NSString (std::move (utf8), utf8Form));
}

StrongRef<NSError> NSError::errorWithDomain (const char* domain, NSInteger code, const char* localizedDescription)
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
    std::vector<uint8_t> copy (length);
    if (length && bytes)
        std::memcpy (copy.data (), bytes, length);
    return StrongRef<NSData>::adopt (new NSData (std::move (copy)));
}

StrongRef<NSArray> NSArray::arrayWithObjects (std::vector<StrongRef<Object>> objects)
{
    return StrongRef<NSArray>::adopt (new NSArray (std::move (objects)));
}

} // namespace Pelmora::platform
