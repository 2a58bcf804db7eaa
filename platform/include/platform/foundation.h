// Foundation's basic value objects: strings, errors and data.
// NSString's UTF8String, NSError's domain, code and localizedDescription,
// and NSData's bytes and length reproduce the real calls for UTF-8 text.
// Knowingly different: there are no user-info dictionaries, no bridging to
// CoreFoundation, and NSData is always immutable.
#pragma once

#include "platform/object.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Pelmora::platform {

using NSInteger = long;
using NSUInteger = unsigned long;

// An immutable text, held as UTF-8.
class NSString : public Object
{
public:
    static StrongRef<NSString> stringWithUTF8String (const char* text);
    // From UTF-16 code units. A text with an unpaired surrogate has no UTF-8
    // form: its UTF8String is null, as the platform's is for such strings.
    static StrongRef<NSString> stringWithCharacters (const char16_t* characters, NSUInteger length);
    // The text as NUL-terminated UTF-8, or null when it has no UTF-8 form.
    const char* UTF8String () const noexcept { return hasUTF8Form ? text.c_str () : nullptr; }
    NSUInteger length () const noexcept { return text.size (); }

private:
    explicit NSString (std::string utf8, bool utf8Form = true) : text (std::move (utf8)), hasUTF8Form (utf8Form) {}
    std::string text;
    bool hasUTF8Form;
};

// An error with a domain, a code and a description in words.
class NSError : public Object
{
public:
    static StrongRef<NSError> errorWithDomain (const char* domain, NSInteger code, const char* localizedDescription);
    const char* domain () const noexcept { return domainText.c_str (); }
    NSInteger code () const noexcept { return errorCode; }
    StrongRef<NSString> localizedDescription () const;

private:
    NSError (std::string domain, NSInteger code, std::string description)
    : domainText (std::move (domain)), errorCode (code), descriptionText (std::move (description))
    {
    }
    std::string domainText;
    NSInteger errorCode;
    std::string descriptionText;
};

// An immutable byte buffer.
class NSData : public Object
{
public:
    static StrongRef<NSData> dataWithBytes (const void* bytes, NSUInteger length);
    // +dataWithBytesNoCopy:length:freeWhenDone: with YES: the data takes
    // over the buffer instead of copying it.
    static StrongRef<NSData> dataWithBytesNoCopy (std::vector<uint8_t> bytes)
    {
        return StrongRef<NSData>::adopt (new NSData (std::move (bytes)));
    }
    const void* bytes () const noexcept { return storage.data (); }
    NSUInteger length () const noexcept { return storage.size (); }

private:
    explicit NSData (std::vector<uint8_t> bytes) : storage (std::move (bytes)) {}
    std::vector<uint8_t> storage;
};

// An immutable ordered collection of objects of any class; callers test each
// element's class themselves (dynamic_cast), as with the platform's arrays.
class NSArray : public Object
{
public:
    static StrongRef<NSArray> arrayWithObjects (std::vector<StrongRef<Object>> objects);
    NSUInteger count () const noexcept { return items.size (); }
    Object* objectAtIndex (NSUInteger index) const { return items.at (index).get (); }
    auto begin () const { return items.begin (); }
    auto end () const { return items.end (); }

private:
    explicit NSArray (std::vector<StrongRef<Object>> objects) : items (std::move (objects)) {}
    std::vector<StrongRef<Object>> items;
};

} // namespace Pelmora::platform
