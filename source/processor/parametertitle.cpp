#include "processor/parametertitle.h"

#include "pluginterfaces/base/ustring.h"
#include "public.sdk/source/vst/utility/stringconvert.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace Pelmora {

using namespace Steinberg;

namespace {

constexpr int32_t kTitleBufferSize = kMaxTitleLength + 1;
static_assert (sizeof (Vst::String128) / sizeof (Vst::TChar) == kTitleBufferSize, "a title buffer is 128 units");

bool isAscii (const char* text)
{
    for (; *text; ++text)
        if (static_cast<unsigned char> (*text) >= 0x80)
            return false;
    return true;
}

// Well-formed UTF-8 as Unicode defines it: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing above U+10FFFF. The SDK's
// converter drops a sequence cut short at the end instead of failing, so the
// text is checked here first.
bool isWellFormedUtf8 (const unsigned char* text)
{
    while (*text)
    {
        const unsigned char lead = *text++;
        if (lead < 0x80)
            continue;
        int continuations = 0;
        unsigned char low = 0x80, high = 0xBF; // the second byte's allowed range
        if (lead >= 0xC2 && lead <= 0xDF)
            continuations = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            continuations = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            continuations = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        else
            return false;
        for (int i = 0; i < continuations; ++i, ++text)
        {
            const unsigned char byte = *text;
            if (byte < (i == 0 ? low : 0x80) || byte > (i == 0 ? high : 0xBF))
                return false;
        }
    }
    return true;
}

bool isHighSurrogate (char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// The SDK's converter is one object shared by the whole module and keeps
// state between calls, so two instances initialized on two threads take
// turns.
std::mutex& converterMutex ()
{
    static std::mutex mutex;
    return mutex;
}

// True when the converter decoded the text into the title.
bool decodeUtf8 (const char* text, Vst::String128 title)
{
    std::u16string decoded;
    try
    {
        std::lock_guard<std::mutex> lock (converterMutex ());
        decoded = VST3::StringConvert::convert (std::string (text));
    }
    catch (...) // std::range_error, or no memory
    {
        return false;
    }
    size_t length = std::min (decoded.size (), size_t (kMaxTitleLength));
    // A pair cut in the middle would leave half a character behind.
    if (length < decoded.size () && length > 0 && isHighSurrogate (decoded[length - 1]))
        --length;
    std::copy_n (decoded.data (), length, reinterpret_cast<char16_t*> (title));
    return true;
}

void decodeLatin1 (const char* text, Vst::String128 title)
{
    for (int32_t i = 0; i < kMaxTitleLength && text[i]; ++i)
        title[i] = Vst::TChar (static_cast<unsigned char> (text[i]));
}

} // namespace

void makeParameterTitle (const std::string& utf8Text, Vst::String128 title)
{
    std::memset (title, 0, sizeof (Vst::String128));
    const char* text = utf8Text.c_str ();
    if (isAscii (text))
    {
        UString (title, kTitleBufferSize).fromAscii (text);
        return;
    }
    if (!isWellFormedUtf8 (reinterpret_cast<const unsigned char*> (text)) || !decodeUtf8 (text, title))
        decodeLatin1 (text, title);
}

// The host's UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8OfParameterText (const Vst::TChar* text)
{
    std::string utf8;
    for (const Vst::TChar* unit = text; *unit; ++unit)
    {
        uint32_t code = uint16_t (*unit);
        if (code >= 0xD800 && code <= 0xDBFF && uint16_t (unit[1]) >= 0xDC00 && uint16_t (unit[1]) <= 0xDFFF)
            code = 0x10000 + ((code - 0xD800) << 10) + (uint16_t (*++unit) - 0xDC00);
        else if (code >= 0xD800 && code <= 0xDFFF)
            code = 0xFFFD;
        if (code < 0x80)
            utf8 += char (code);
        else if (code < 0x800)
            utf8 += {char (0xC0 | (code >> 6)), char (0x80 | (code & 0x3F))};
        else if (code < 0x10000)
            utf8 += {char (0xE0 | (code >> 12)), char (0x80 | ((code >> 6) & 0x3F)), char (0x80 | (code & 0x3F))};
        else
            utf8 += {char (0xF0 | (code >> 18)), char (0x80 | ((code >> 12) & 0x3F)),
                     char (0x80 | ((code >> 6) & 0x3F)), char (0x80 | (code & 0x3F))};
    }
    return utf8;
}

} // namespace Pelmora
