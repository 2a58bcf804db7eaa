// Strings made from UTF-16: proper text becomes its UTF-8 bytes, text with an
// unpaired surrogate has no UTF-8 form.
#include "platform/foundation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Pelmora::platform;

TEST (NSString, FromCharactersGivesUTF8OrNullForALoneSurrogate)
{
    struct Case
    {
        const char* what;
        std::u16string characters;
        const char* utf8; // null: no UTF-8 form
    } cases[] = {
        {"ASCII", u"Gain", "Gain"},
        {"two bytes", u"\u00e9", "\xc3\xa9"},
        {"three bytes", u"\u20ac", "\xe2\x82\xac"},
        {"surrogate pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
        {"empty", u"", ""},
        {"lone high surrogate", std::u16string {u'a', char16_t (0xD800)}, nullptr},
        {"lone low surrogate", std::u16string {char16_t (0xDC00), u'a'}, nullptr},
    };
    for (const auto& c : cases)
    {
        const StrongRef<NSString> text = NSString::stringWithCharacters (c.characters.data (), c.characters.size ());
        ASSERT_TRUE (text) << c.what;
        if (c.utf8)
            EXPECT_STREQ (text->UTF8String (), c.utf8) << c.what;
        else
            EXPECT_EQ (text->UTF8String (), nullptr) << c.what;
    }
}

} // namespace
