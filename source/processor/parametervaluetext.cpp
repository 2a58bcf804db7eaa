/*
 * Turns a parameter's value into display text and typed text back into a value. The constructor
 * works out what both directions need from the parameter's info, so format and parse only read the
 * stored members. Both try names first, for indexed and boolean parameters, and fall through to a
 * decimal number; parse then reads text left after the number as a unit that scales it.
 */
#include "processor/parametervaluetext.h"

#include "processor/asciitext.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Pelmora {
namespace {

constexpr int kSignificantDigits = 3;
constexpr int kStepsToTellApart = 100; // of the range
constexpr int kMaxDecimals = 4;
constexpr const char* kOnText = "On";
constexpr const char* kOffText = "Off";

int decimalsForRange (float minValue, float maxValue)
{
    const double width = double (maxValue) - double (minValue);
    if (!(width > 0.0) || !std::isfinite (width))
        return 0;
    // A narrower range needs more decimals: a width of 1 gives log10 (100) = 2, a width of 0.5
    // gives 2.3, rounded up to 3. Wide ranges give negative counts, such as -1 for a width of
    // 1000, which format clamps to 0.
    return int (std::ceil (std::log10 (double (kStepsToTellApart) / width)));
}

// Zero is shown as a value of magnitude one would be ("0.00").
int decimalsForValue (double value)
{
    const double magnitude = std::fabs (value);
    if (!std::isfinite (magnitude))
        return 0;
    // For 0.5 the logarithm's floor is -1, so the result is 3 decimals; for 440 it is 2, so none.
    // The logarithm of zero would be minus infinity, hence its separate case.
    return kSignificantDigits - 1 - (magnitude > 0.0 ? int (std::floor (std::log10 (magnitude))) : 0);
}

std::string fixedText (double value, int decimals)
{
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc ())
        return {};
    std::string text (buffer, result.ptr);
    // A small negative value rounded to zero reads as zero, without a sign.
    if (text.size () > 1 && text[0] == '-' && text.find_first_not_of ("0.", 1) == std::string::npos)
        text.erase (0, 1);
    return text;
}

// The factor from the unit typed after a number to the parameter's own: 1
// for its own unit; times and frequencies also in the units a musician
// reads them in ("5 ms", "2.5 kHz"); 0 for any other text.
double scaleOfUnitText (const std::string& text, const std::string& unit)
{
    if (!unit.empty () && sameIgnoringAsciiCase (text, unit))
        return 1.0;
    struct Prefixed
    {
        const char* unit;
        const char* prefixed;
        double scale;
    };
    static constexpr Prefixed kPrefixedUnits[] = {{"s", "ms", 1e-3}, {"Hz", "kHz", 1e3}};
    for (const Prefixed& candidate : kPrefixedUnits)
        if (unit == candidate.unit && sameIgnoringAsciiCase (text, candidate.prefixed))
            return candidate.scale;
    return 0.0;
}

} // namespace

ParameterValueText::ParameterValueText (const HostedParameterInfo& info)
: style (valueStyle (info))
, minValue (info.minValue)
, rangeDecimals (decimalsForRange (info.minValue, info.maxValue))
, unitText (unitLabel (info))
, valueNames (info.valueStrings)
{
}

std::string ParameterValueText::format (float unitValue) const
{
    if (std::isfinite (unitValue))
    {
        if (style == HostedValueStyle::boolean)
            return unitValue >= 0.5f ? kOnText : kOffText;
        if (style == HostedValueStyle::indexed)
        {
            const double index = std::round (double (unitValue) - double (minValue));
            // The bounds are tested on the double, because converting a negative or far too large
            // one to size_t would be undefined. With a minimum of 1, the value 3 picks
            // valueNames[2].
            if (index >= 0.0 && index < double (valueNames.size ()) && !valueNames[size_t (index)].empty ())
                return valueNames[size_t (index)];
            return fixedText (std::round (double (unitValue)), 0);
        }
    }
    const int decimals = std::clamp (std::max (rangeDecimals, decimalsForValue (unitValue)), 0, kMaxDecimals);
    return fixedText (unitValue, decimals);
}

bool ParameterValueText::parse (const std::string& text, float& unitValue) const
{
    const std::string entry = trimmedText (text);
    if (style == HostedValueStyle::indexed)
        for (size_t i = 0; i < valueNames.size (); ++i)
            if (!valueNames[i].empty () && sameIgnoringAsciiCase (entry, valueNames[i]))
            {
                // Reverses the lookup in format; where two names are equal, the first one wins.
                unitValue = float (double (minValue) + double (i));
                return true;
            }
    if (style == HostedValueStyle::boolean)
        for (const auto& [name, value] : {std::pair {kOnText, 1.f}, std::pair {kOffText, 0.f}})
            if (sameIgnoringAsciiCase (entry, name))
            {
                unitValue = value;
                return true;
            }

    const char* first = entry.data ();
    const char* end = entry.data () + entry.size ();
    // from_chars takes a minus sign but no plus sign.
    if (first != end && *first == '+')
    {
        ++first;
        // Without this check "+-3" would be read as -3, since from_chars sees only what follows
        // the plus.
        if (first != end && (*first == '+' || *first == '-'))
            return false;
    }
    double number = 0.0;
    const auto result = std::from_chars (first, end, number);
    // from_chars also accepts "inf" and "nan", which the finite test turns away.
    if (result.ec != std::errc () || !std::isfinite (float (number)))
        return false;
    const std::string rest = trimmedText (std::string (result.ptr, end));
    const double scale = rest.empty () ? 1.0 : scaleOfUnitText (rest, unitText);
    if (scale == 0.0 || !std::isfinite (float (number * scale)))
        return false;
    // With the unit "Hz", the entry "2.5 kHz" arrives here as 2.5 times 1000, so 2500.
    unitValue = float (number * scale);
    return true;
}

} // namespace Pelmora
