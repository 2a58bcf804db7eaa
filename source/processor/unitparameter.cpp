#include "processor/unitparameter.h"

#include "processor/parametertitle.h"

#include <string>

namespace Pelmora {

using namespace Steinberg;

namespace {

constexpr int32 kContinuous = 0;

// The host's UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8Of (const Vst::TChar* text)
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

} // namespace

UnitParameter::UnitParameter (const Vst::TChar* title, Vst::ParamID id, double defaultNormalized,
                              const HostedParameterInfo& unitInfo, const ParameterRange& unitRange)
: Parameter (title, id, nullptr, defaultNormalized, kContinuous, Vst::ParameterInfo::kCanAutomate, Vst::kRootUnitId,
             nullptr)
, address (unitInfo.address)
, range (unitRange)
, valueText (unitInfo)
{
    makeParameterTitle (valueText.units (), info.units);
}

void UnitParameter::toString (Vst::ParamValue normalized, Vst::String128 string) const
{
    makeParameterTitle (valueText.format (normalizedToUnit (info.id, normalized, range)), string);
}

bool UnitParameter::fromString (const Vst::TChar* string, Vst::ParamValue& normalized) const
{
    if (string == nullptr)
        return false;
    float unitValue = 0.f;
    if (!valueText.parse (utf8Of (string), unitValue))
        return false;
    normalized = unitToNormalized (address, unitValue, range);
    return true;
}

} // namespace Pelmora
