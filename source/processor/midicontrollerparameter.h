// A controller parameter as a VST3 parameter: the SDK's plain parameter
// (continuous, normalized value = data byte / 127), shown and typed as the
// controller's value (controllervaluetext.h).
#pragma once

#include "processor/controllerparameters.h"

#include "public.sdk/source/vst/vstparameters.h"

namespace Pelmora {

class MidiControllerParameter : public Steinberg::Vst::Parameter
{
public:
    MidiControllerParameter (const Steinberg::Vst::TChar* title, Steinberg::Vst::ParamID id,
                             const ControllerParameter& row);

    void toString (Steinberg::Vst::ParamValue normalized, Steinberg::Vst::String128 string) const override;
    bool fromString (const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& normalized) const override;

private:
    ControllerValueStyle style;
};

} // namespace Pelmora
