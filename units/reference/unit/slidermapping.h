// How the reference view shows a parameter on a slider: where a value sits
// on the track, which value a place on the track stands for, and the value
// as a musician reads it.
//
// Parameters flagged kAudioUnitParameterFlag_DisplayLogarithmic (frequencies
// and times) sit on a logarithmic scale, so that 2500 Hz of 20 to 20000 Hz
// is at 70 % of the track, not at 12 %; the rest on a linear one. Times
// below a second read in milliseconds ("5.00 ms"), frequencies from 1000 Hz
// in kilohertz ("2.50 kHz"); every value with three significant digits.
#pragma once

#include "platform/auparametertree.h"

#include <string>

namespace Pelmora::reference {

// 0 at the parameter's minimum, 1 at its maximum.
double sliderPosition (const platform::AUParameter& parameter, platform::AUValue value);

// The value at a position from 0 to 1 (clamped).
platform::AUValue sliderValue (const platform::AUParameter& parameter, double position);

std::string sliderValueText (const platform::AUParameter& parameter, platform::AUValue value);

} // namespace Pelmora::reference
