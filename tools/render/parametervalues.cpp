/*
 * Learns what a parameter accepts by questioning the plug-in: inspectParameter reads its
 * information, asks for the texts at both ends and lets findChoices sample the texts between them.
 * findChoices groups equal neighbouring texts into named choices, or returns none when the
 * parameter is better described by a range. describeAcceptedValues then puts the choices or the
 * range into words. valueText and valueFromText carry the conversions between text and normalized
 * value, and report a refusal as an empty result.
 */
#include "parametervalues.h"

#include "public.sdk/source/vst/utility/stringconvert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Pelmora::render {

using namespace Steinberg;

namespace {

// Steps beyond this are not worth naming one by one.
constexpr int32 kMostChoices = 128;
constexpr int kProbes = 128; // intervals, so 129 values from 0 to 1

// True when the text is a number and nothing else but spaces: "3.5" counts, fraction and all,
// while "440 Hz" does not.
bool isWholeNumber (const std::string& text)
{
    const std::optional<double> number = leadingNumber (text);
    if (!number)
        return false;
    const char* start = text.c_str ();
    char* end = nullptr;
    std::strtod (start, &end);
    while (*end == ' ')
        ++end;
    return *end == '\0';
}

std::vector<ValueChoice> findChoices (Vst::IEditController& controller, const Vst::ParameterInfo& info)
{
    // A parameter with more than 128 steps is sampled like one without steps.
    const bool stepped = info.stepCount > 0 && info.stepCount <= kMostChoices;
    const int intervals = stepped ? info.stepCount : kProbes;
    struct Run
    {
        std::string text;
        double first = 0.0;
        double last = 0.0;
    };
    std::vector<Run> runs;
    bool allNumbers = true;
    for (int step = 0; step <= intervals; ++step)
    {
        // A stepCount of 3 means four values: 0, 1/3, 2/3 and 1.
        const double normalized = static_cast<double> (step) / intervals;
        std::string text = valueText (controller, info.id, normalized);
        // One missing text gives up the whole list, since a list with gaps would mislead.
        if (text.empty ())
            return {};
        allNumbers = allNumbers && isWholeNumber (text);
        // Only neighbours are merged; a text that comes back after a different one starts a new
        // run.
        if (!runs.empty () && runs.back ().text == text)
            runs.back ().last = normalized;
        else
            runs.push_back ({std::move (text), normalized, normalized});
        // A continuous parameter with units, such as "20.0 Hz", can show 129 different texts at
        // 129 probes; passing 128 runs leaves it as a range.
        if (runs.size () > static_cast<size_t> (kMostChoices))
            return {};
    }
    // Plain numbers without steps are a range, even when rounding makes neighbouring texts equal.
    if (allNumbers && !stepped)
        return {};

    std::vector<ValueChoice> choices;
    for (const Run& run : runs)
    {
        // The plug-in's own value for its text, or else the middle of the run.
        double normalized = stepped ? run.first : (run.first + run.last) / 2.0;
        // The plug-in's reading counts only inside the run it belongs to. If a text covers 0.25 to
        // 0.4921875 and reads back as 0.9, the middle, 0.37109375, is kept.
        if (const std::optional<double> read = valueFromText (controller, info.id, run.text))
            if (*read >= run.first - 1e-9 && *read <= run.last + 1e-9)
                normalized = *read;
        choices.push_back ({run.text, normalized});
    }
    return choices;
}

} // namespace

std::optional<double> leadingNumber (const std::string& text)
{
    const char* start = text.c_str ();
    while (*start == ' ')
        ++start;
    char* end = nullptr;
    const double number = std::strtod (start, &end);
    // strtod also reads "inf" and "nan", so a text like "-inf dB" must be refused here to keep the
    // range ends finite.
    if (end == start || !std::isfinite (number))
        return std::nullopt;
    return number;
}

std::string valueText (Vst::IEditController& controller, Vst::ParamID id, double normalized)
{
    // Zeroed first, so the text is empty if the plug-in reports success but writes nothing.
    Vst::String128 text {};
    if (controller.getParamStringByValue (id, normalized, text) != kResultOk)
        return {};
    return VST3::StringConvert::convert (text);
}

std::optional<double> valueFromText (Vst::IEditController& controller, Vst::ParamID id, const std::string& text)
{
    std::u16string wide = VST3::StringConvert::convert (text);
    // The buffer holds 128 UTF-16 units including the terminator, so 127 is the longest text that
    // fits; the zeroed rest ends it.
    if (wide.size () >= 128)
        return std::nullopt;
    Vst::String128 buffer {};
    std::copy (wide.begin (), wide.end (), buffer);
    Vst::ParamValue normalized = 0.0;
    // Non-finite readings count as refusals, so callers can compare and clamp the result.
    if (controller.getParamValueByString (id, buffer, normalized) != kResultOk || !std::isfinite (normalized))
        return std::nullopt;
    return normalized;
}

ParameterValues inspectParameter (Vst::IEditController& controller, int32 index)
{
    ParameterValues values;
    if (controller.getParameterInfo (index, values.info) != kResultOk)
        return values;
    values.known = true;
    values.title = VST3::StringConvert::convert (values.info.title);
    values.units = VST3::StringConvert::convert (values.info.units);
    values.lowestText = valueText (controller, values.info.id, 0.0);
    values.highestText = valueText (controller, values.info.id, 1.0);
    values.lowest = leadingNumber (values.lowestText);
    values.highest = leadingNumber (values.highestText);
    values.choices = findChoices (controller, values.info);
    return values;
}

std::string describeAcceptedValues (const ParameterValues& values)
{
    if (!values.choices.empty ())
    {
        std::string list;
        for (const ValueChoice& choice : values.choices)
            list += (list.empty () ? "" : ", ") + choice.text;
        return list;
    }
    if (values.lowestText.empty ())
        return "normalized values only";
    // Units are added only if the upper text lacks them: "0" and "100" with "%" give "0 to 100
    // (%)", while "20000.0 Hz" already says it.
    const bool unitsShown = values.units.empty () || values.highestText.find (values.units) != std::string::npos;
    const std::string units = unitsShown ? "" : " (" + values.units + ")";
    return values.lowestText + " to " + values.highestText + units;
}

} // namespace Pelmora::render
