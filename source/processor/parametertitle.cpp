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

// True when the text was valid UTF-8 and the title holds its decoding.
bool decodeUtf8 (const char* text, Vst::String128 title)
{
    std::u16string decoded;
    try
    {
        std::lock_guard<std::mutex> lock (converterMutex ());
        decoded = VST3::StringConvert::convert (std::string (text));
    }
    catch (...) // std::range_error for bytes that are not UTF-8, or no memory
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
    if (!decodeUtf8 (text, title))
        decodeLatin1 (text, title);
}

} // namespace Pelmora
