/*
 * Formats a data byte for display and parses typed text back into one. Parsing trims the text,
 * tries the wording of the given style, and falls back to a plain number from 0 to 127. The result
 * is written only on success, so a refused entry leaves the caller's value alone.
 */
#include "processor/controllervaluetext.h"

#include "processor/asciitext.h"

#include <charconv>

namespace Pelmora {
namespace {

constexpr int kCentre = 64;
constexpr int kSwitchOn = 64; // MIDI: 0 ... 63 off, 64 ... 127 on
constexpr int kLargestValue = 127;
constexpr uint8_t kOnValue = 127;
constexpr uint8_t kOffValue = 0;
constexpr const char* kOnText = "On";
constexpr const char* kOffText = "Off";
constexpr const char* kCentreText = "C";

// A whole number filling the text, within [lowest, highest].
bool parseWholeNumber (const std::string& text, int lowest, int highest, int& number)
{
    const char* first = text.data ();
    const char* end = first + text.size ();
    int parsed = 0;
    const auto result = std::from_chars (first, end, parsed);
    // from_chars stops at the first character that is no digit, so the end check refuses "12x";
    // empty text and numbers too large for int come back as errors.
    if (result.ec != std::errc () || result.ptr != end || parsed < lowest || parsed > highest)
        return false;
    number = parsed;
    return true;
}

bool parsePosition (const std::string& entry, int& value)
{
    if (sameIgnoringAsciiCase (entry, kCentreText))
    {
        value = kCentre;
        return true;
    }
    // Needed before entry[0] and substr (1).
    if (entry.empty ())
        return false;
    const char side = entry[0];
    // "L 10" and "L10" both leave "10" here, which becomes 64 - 10 = 54.
    const std::string distance = trimmedText (entry.substr (1));
    int steps = 0;
    if (side == 'L' || side == 'l')
    {
        if (!parseWholeNumber (distance, 1, kCentre, steps))
            return false;
        value = kCentre - steps;
        return true;
    }
    if (side == 'R' || side == 'r')
    {
        // The right side has one step fewer than the left: "R 63" is 127, while "R 64" would
        // exceed a data byte.
        if (!parseWholeNumber (distance, 1, kLargestValue - kCentre, steps))
            return false;
        value = kCentre + steps;
        return true;
    }
    return false;
}

} // namespace

std::string controllerValueText (ControllerValueStyle style, uint8_t value)
{
    // Bytes above 127 are shown as 127, so no position beyond "R 63" appears.
    const int byte = value > kLargestValue ? kLargestValue : value;
    switch (style)
    {
        case ControllerValueStyle::position:
            if (byte == kCentre)
                return kCentreText;
            return byte < kCentre ? "L " + std::to_string (kCentre - byte) : "R " + std::to_string (byte - kCentre);
        case ControllerValueStyle::onOff: return byte >= kSwitchOn ? kOnText : kOffText;
        case ControllerValueStyle::number: break;
    }
    return std::to_string (byte);
}

bool parseControllerValueText (ControllerValueStyle style, const std::string& text, uint8_t& value)
{
    const std::string entry = trimmedText (text);
    int parsed = 0;
    bool named = false;
    if (style == ControllerValueStyle::position)
        named = parsePosition (entry, parsed);
    else if (style == ControllerValueStyle::onOff)
    {
        if (sameIgnoringAsciiCase (entry, kOnText))
        {
            // The text doesn't keep the exact byte: 100 is shown as "On", which parses back to
            // 127.
            parsed = kOnValue;
            named = true;
        }
        else if (sameIgnoringAsciiCase (entry, kOffText))
        {
            parsed = kOffValue;
            named = true;
        }
    }
    // Reached by the number style and by entries the style's wording didn't match, so "64" is
    // accepted for Pan and switches too.
    if (!named && !parseWholeNumber (entry, 0, kLargestValue, parsed))
        return false;
    value = uint8_t (parsed);
    return true;
}

} // namespace Pelmora
