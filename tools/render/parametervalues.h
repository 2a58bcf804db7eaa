// What a parameter accepts, as far as a host can learn it through VST3: its
// information, and the plug-in's own texts for values
// (getParamStringByValue) and their reading back (getParamValueByString).
// The unit's range is only what those texts show: a plug-in that prints
// normalized values shows the range 0 to 1.
#pragma once

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <optional>
#include <string>
#include <vector>

namespace Pelmora::render {

struct ValueChoice
{
    std::string text;
    double normalized = 0.0;
};

struct ParameterValues
{
    bool known = false; // the plug-in gave the information; nothing else is set without it
    Steinberg::Vst::ParameterInfo info {};
    std::string title;
    std::string units;
    std::string lowestText;  // the plug-in's text for normalized 0
    std::string highestText; // ... and for normalized 1
    // Both texts begin with a number: the range the plug-in shows.
    std::optional<double> lowest;
    std::optional<double> highest;
    // Named values (an indexed parameter, presets), in order; empty for a
    // parameter whose texts are all numbers and that has no steps.
    std::vector<ValueChoice> choices;
};

// The number a text begins with ("440 Hz", "-3.5"); nothing when it does not.
std::optional<double> leadingNumber (const std::string& text);

// The plug-in's text for a normalized value; empty when it gives none.
std::string valueText (Steinberg::Vst::IEditController& controller, Steinberg::Vst::ParamID id, double normalized);

// The plug-in's reading of a text; nothing when it refuses the text.
std::optional<double> valueFromText (Steinberg::Vst::IEditController& controller, Steinberg::Vst::ParamID id,
                                     const std::string& text);

// Everything above for the parameter at index. Named values are found by
// asking for the texts of each step (stepCount > 0) or of 129 evenly spaced
// values; a run of equal texts that are not all numbers is one choice.
ParameterValues inspectParameter (Steinberg::Vst::IEditController& controller, Steinberg::int32 index);

// "0.0000 to 1.0000", "20.0 Hz to 20000.0 Hz", "Saw, Pulse, FM".
std::string describeAcceptedValues (const ParameterValues& values);

} // namespace Pelmora::render
