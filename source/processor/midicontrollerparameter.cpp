/*
 * Connects a controller's row to the VST3 parameter interface: the resting byte becomes the
 * normalized default, and text passes through the controller's data byte in both directions.
 */
#include "processor/midicontrollerparameter.h"

#include "processor/controllervaluetext.h"
#include "processor/midimessages.h"
#include "processor/parametertitle.h"

namespace Pelmora {

using namespace Steinberg;

namespace {

// In VST3 a step count of 0 marks a continuous parameter.
constexpr int32 kContinuous = 0;

} // namespace

MidiControllerParameter::MidiControllerParameter (const Vst::TChar* title, Vst::ParamID id,
                                                  const ControllerParameter& row)
: Parameter (title, id, nullptr, row.restingValue / kControllerValueSteps, kContinuous,
             Vst::ParameterInfo::kCanAutomate, Vst::kRootUnitId, nullptr)
, style (row.style)
{
}

void MidiControllerParameter::toString (Vst::ParamValue normalized, Vst::String128 string) const
{
    // The byte the unit receives for this value.
    makeParameterTitle (controllerValueText (style, controllerValueByte (normalized)), string);
}

bool MidiControllerParameter::fromString (const Vst::TChar* string, Vst::ParamValue& normalized) const
{
    if (string == nullptr)
        return false;
    uint8_t value = 0;
    // Refused text returns before normalized is written.
    if (!parseControllerValueText (style, utf8OfParameterText (string), value))
        return false;
    // The divisor is a double, so this is no integer division: "C" gives 64 / 127, about 0.504.
    normalized = value / kControllerValueSteps;
    return true;
}

} // namespace Pelmora
