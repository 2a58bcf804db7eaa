/*
 * Converts a parameter's value to a slider position and back, and formats the value as text. Both
 * conversions ask the same predicate which scale applies, so they stay inverse within the range,
 * up to rounding. The text picks its unit first, then its decimals from the scaled number.
 */
#include "slidermapping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Pelmora::reference {

namespace {

using namespace platform;

// A minimum of zero or less has no logarithm, so such a parameter falls back to the linear scale
// despite its flag.
bool logarithmic (const AUParameter& parameter)
{
    return (parameter.flags () & kAudioUnitParameterFlag_DisplayLogarithmic) != 0 && parameter.minValue () > 0 &&
           parameter.maxValue () > parameter.minValue ();
}

// A unit's name with the factor its values are shown in.
struct ShownUnit
{
    const char* name;
    double scale;
};

// Decided on the value as it will be rounded, so that 0.9996 s reads
// "1.00 s", not "1000 ms".
ShownUnit shownUnit (const AUParameter& parameter, double magnitude)
{
    const char* unit = parameter.unitName () ? parameter.unitName ()->UTF8String () : "";
    // Zero keeps the parameter's own unit.
    if (parameter.unit () == kAudioUnitParameterUnit_Seconds && magnitude < 0.9995 && magnitude > 0.0)
        return {"ms", 1e3};
    if (parameter.unit () == kAudioUnitParameterUnit_Hertz && magnitude >= 999.5)
        return {"kHz", 1e-3};
    return {unit, 1.0};
}

} // namespace

double sliderPosition (const AUParameter& parameter, AUValue value)
{
    const double minimum = parameter.minValue ();
    const double maximum = parameter.maxValue ();
    // The negated comparison also catches NaN limits; an empty range would divide by zero below.
    if (!(maximum > minimum) || !std::isfinite (value))
        return 0.0;
    const double clamped = std::clamp (double (value), minimum, maximum);
    if (logarithmic (parameter))
        return std::log (clamped / minimum) / std::log (maximum / minimum);
    return (clamped - minimum) / (maximum - minimum);
}

AUValue sliderValue (const AUParameter& parameter, double position)
{
    const double minimum = parameter.minValue ();
    const double maximum = parameter.maxValue ();
    const double along = std::clamp (position, 0.0, 1.0);
    // Halfway along 20 to 20000 gives 20 * sqrt(1000), about 632.
    const double value = logarithmic (parameter) ? minimum * std::pow (maximum / minimum, along)
                                                 : minimum + along * (maximum - minimum);
    return AUValue (std::clamp (value, minimum, maximum));
}

std::string sliderValueText (const AUParameter& parameter, AUValue value)
{
    const ShownUnit unit = shownUnit (parameter, std::fabs (double (value)));
    const double shown = double (value) * unit.scale;
    const double magnitude = std::fabs (shown);
    // Limits sit where rounding would add a digit: 9.996 prints as "10.0", not "10.00".
    const int decimals = magnitude >= 99.95 ? 0 : magnitude >= 9.995 ? 1 : 2;
    char buffer[32];
    // Longer text is cut to 31 characters.
    std::snprintf (buffer, sizeof buffer, "%.*f%s%s", decimals, shown, *unit.name ? " " : "", unit.name);
    return buffer;
}

} // namespace Pelmora::reference
