/*
 * Shows a parameter's normalized value as text in the unit's scale and reads such text back, both
 * through the same conversion constants.
 */
#include "processor/unitparameter.h"

#include "processor/parametertitle.h"

#include <string>

namespace Pelmora {

using namespace Steinberg;

namespace {

constexpr int32 kContinuous = 0;

} // namespace

UnitParameter::UnitParameter (const Vst::TChar* title, Vst::ParamID id, double defaultNormalized,
                              const HostedParameterInfo& unitInfo, const ConversionConstants& unitConversion)
: Parameter (title, id, nullptr, defaultNormalized, kContinuous, Vst::ParameterInfo::kCanAutomate, Vst::kRootUnitId,
             nullptr)
, conversion (unitConversion)
, valueText (unitInfo)
{
    // The base constructor was given no units text, so it is filled in here, once valueText
    // exists.
    makeParameterTitle (valueText.units (), info.units);
}

void UnitParameter::toString (Vst::ParamValue normalized, Vst::String128 string) const
{
    makeParameterTitle (valueText.format (normalizedToUnit (normalized, conversion)), string);
}

bool UnitParameter::fromString (const Vst::TChar* string, Vst::ParamValue& normalized) const
{
    if (string == nullptr)
        return false;
    float unitValue = 0.f;
    if (!valueText.parse (utf8OfParameterText (string), unitValue))
        return false;
    // Written only after a successful parse, so null or unparsable text leaves the caller's value
    // alone.
    normalized = unitToNormalized (unitValue, conversion);
    return true;
}

} // namespace Pelmora
