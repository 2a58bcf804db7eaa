// A unit parameter's value as text, in the unit's own terms, and back: what
// a host's generic editor shows for the parameter and what a user may type.
//
// Indexed parameters show the unit's name for the value (its value strings,
// counted from the minimum), or the value as a whole number where the unit
// names none. Boolean parameters show On or Off. Every other parameter shows
// its value as a number with three significant digits (zero as "0.00"), and
// at least enough decimals to tell apart a hundredth of its range, at most
// four. The unit's name (units ()) goes beside the text, not into it, since
// hosts show the two side by side.
//
// Text is UTF-8 and independent of the C locale: the decimal separator is
// always a point. Parsing accepts what formatting produces, a number with or
// without the unit's name after it (seconds also as "ms", hertz also as
// "kHz", as a unit's own view may show them), and for indexed parameters a value's
// name (ASCII letters in any case) or its number. Values are not clamped
// here; the caller's conversion to normalized values does that.
#pragma once

#include "hostedunit/hostedunit.h"

#include <string>
#include <vector>

namespace Pelmora {

class ParameterValueText
{
public:
    explicit ParameterValueText (const HostedParameterInfo& info);

    std::string format (float unitValue) const;
    // False, with unitValue unchanged, for text that names no value.
    bool parse (const std::string& text, float& unitValue) const;

    const std::string& units () const { return unitText; }

private:
    HostedValueStyle style;
    float minValue;
    int rangeDecimals;
    std::string unitText;
    std::vector<std::string> valueNames;
};

} // namespace Pelmora
