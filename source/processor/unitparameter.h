// A unit parameter as a VST3 parameter: the SDK's plain parameter, carrying
// the normalized value alone (the processor's conversions, parameterconversion.h,
// are the only place values change scale), which also tells the host how to
// show that value in the unit's own terms: as text through toString and
// fromString (the controller's getParamStringByValue and
// getParamValueByString), and its unit's name in ParameterInfo::units.
//
// It stays continuous (stepCount 0) for indexed and boolean unit parameters
// too: the unit receives normalized × width + minimum for every normalized
// value, whereas a stepped VST3 parameter defines a value between two steps
// by the SDK's own rounding (floor (n × (steps + 1))), which for three or
// more values picks another value than the unit plays. The text shows what
// the unit plays: the nearest value.
#pragma once

#include "hostedunit/hostedunit.h"
#include "processor/parameterconversion.h"
#include "processor/parametervaluetext.h"

#include "public.sdk/source/vst/vstparameters.h"

namespace Pelmora {

class UnitParameter : public Steinberg::Vst::Parameter
{
public:
    // title: the parameter's title, made from the unit's names; id: the
    // published ID; defaultNormalized: the unit's value at build time.
    UnitParameter (const Steinberg::Vst::TChar* title, Steinberg::Vst::ParamID id, double defaultNormalized,
                   const HostedParameterInfo& unitInfo, const ConversionConstants& conversion);

    void toString (Steinberg::Vst::ParamValue normalized, Steinberg::Vst::String128 string) const override;
    bool fromString (const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& normalized) const override;

private:
    ConversionConstants conversion;
    ParameterValueText valueText;
};

} // namespace Pelmora
