/*
 * Turns the preset and the settings given as text into pairs of parameter ID and normalized value,
 * without setting anything in the plug-in. resolveParameterSettings builds one ParameterTable from
 * the controller, finds each parameter in it, and hands the ParameterValues it gets to
 * presetValue, normalizedValue or unitValue to read the text. Every step returns false with the
 * failure filled in, and the first failure ends the whole resolution.
 */
#include "parametersettings.h"

#include "lettercase.h"
#include "parametervalues.h"

#include "public.sdk/source/vst/utility/stringconvert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace Pelmora::render {

using namespace Steinberg;
using Pelmora::render::ParameterSetting;

namespace {

// Texts rounded for show leave their numbers a little off the true ends.
constexpr double kRangeTolerance = 1e-6;

// Takes a text that is a number from its first character to its last, so "440 Hz" gives nothing
// here, unlike leadingNumber. from_chars ignores the locale and skips no leading space; it does
// read "inf" and "nan", which the isfinite test turns away.
std::optional<double> wholeTextNumber (const std::string& text)
{
    double value = 0.0;
    const char* end = text.data () + text.size ();
    const auto [next, status] = std::from_chars (text.data (), end, value);
    if (status != std::errc () || next != end || !std::isfinite (value))
        return std::nullopt;
    return value;
}

// "31" and "0x1F" both give 31. The prefix counts when a digit can follow it: a bare "0x" is read
// as decimal, stops at the x and is refused. A minus sign or a number beyond 32 bits fails as
// well, and the name is then tried as a title alone.
std::optional<Vst::ParamID> parseId (const std::string& text)
{
    const bool hex = text.size () > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.data () + (hex ? 2 : 0);
    const char* end = text.data () + text.size ();
    uint32_t id = 0;
    const auto [next, status] = std::from_chars (begin, end, id, hex ? 16 : 10);
    if (status != std::errc () || next != end || begin == end)
        return std::nullopt;
    return id;
}

// A snapshot of the parameter information, taken once when the table is built and searched for
// each name. It keeps a reference to the controller for later questions, so the controller must
// outlive it.
class ParameterTable
{
public:
    explicit ParameterTable (Vst::IEditController& editController) : controller (editController)
    {
        const int32 count = controller.getParameterCount ();
        for (int32 index = 0; index < count; ++index)
        {
            // A parameter that gives no information is skipped, so a place in entries can differ
            // from the plug-in's index; that is why each entry keeps its own.
            Vst::ParameterInfo info {};
            if (controller.getParameterInfo (index, info) == kResultOk)
                entries.push_back ({index, info});
        }
    }

    // By ID, or else by title; false with the failure set.
    bool find (const std::string& name, ParameterValues& values, ToolFailure& failure) const
    {
        const std::optional<Vst::ParamID> id = parseId (name);
        const std::string wanted = lowercase (name);
        // Titles are collected rather than returned at once, for two reasons: an ID match further
        // down the list still wins over a title that looks like that number, and two parameters
        // with the same title are noticed and refused instead of the first being taken.
        std::vector<int32> byTitle;
        for (const Entry& entry : entries)
        {
            if (id && entry.info.id == *id)
                return inspect (entry.index, values);
            if (lowercase (titleOf (entry.info)) == wanted)
                byTitle.push_back (entry.index);
        }
        if (byTitle.size () == 1)
            return inspect (byTitle.front (), values);
        failure = {kExitParameterRejected, byTitle.empty ()
                                               ? "no parameter \"" + name + "\" (see --list-parameters)"
                                               : std::to_string (byTitle.size ()) + " parameters are titled \"" +
                                                     name + "\"; name one by its ID (see --list-parameters)"};
        return false;
    }

    // The program-change parameter, or the one titled Preset or Program.
    bool findPreset (ParameterValues& values, ToolFailure& failure) const
    {
        // The flag is looked for in the whole table before any title counts. After that "preset"
        // is tried on every entry before "program", so a parameter titled Program at index 0 loses
        // to one titled Preset at index 5.
        for (const Entry& entry : entries)
            if (entry.info.flags & Vst::ParameterInfo::kIsProgramChange)
                return inspect (entry.index, values);
        for (const char* title : {"preset", "program"})
            for (const Entry& entry : entries)
                if (lowercase (titleOf (entry.info)) == title)
                    return inspect (entry.index, values);
        failure = {kExitParameterRejected, "the plug-in has no preset parameter"};
        return false;
    }

private:
    struct Entry
    {
        int32 index;
        Vst::ParameterInfo info;
    };

    static std::string titleOf (const Vst::ParameterInfo& info) { return VST3::StringConvert::convert (info.title); }

    // Asks for the value texts of the one parameter that was found, since doing so for the whole
    // table could take over a hundred questions per parameter. Returns true in every case, so that
    // a search can end with it.
    bool inspect (int32 index, ParameterValues& values) const
    {
        values = inspectParameter (controller, index);
        return true;
    }

    Vst::IEditController& controller;
    std::vector<Entry> entries;
};

std::string quoted (const ParameterValues& values)
{
    return "\"" + values.title + "\"";
}

ToolFailure rejected (const ParameterValues& values, const std::string& value, const std::string& reason)
{
    return {kExitParameterRejected, "cannot set " + quoted (values) + " to '" + value + "': " + reason};
}

// The pointer leads into values.choices and holds until values is changed; the callers copy the
// number out at once. Null when no text matches, and the first match when texts repeat.
const ValueChoice* findChoice (const ParameterValues& values, const std::string& text)
{
    const std::string wanted = lowercase (text);
    for (const ValueChoice& choice : values.choices)
        if (lowercase (choice.text) == wanted)
            return &choice;
    return nullptr;
}

// Both ends, 0 and 1, are accepted, and there is no tolerance or clamping: "1.01" is refused. The
// plug-in is not asked.
bool normalizedValue (const ParameterValues& values, const std::string& text, double& normalized, ToolFailure& failure)
{
    const std::optional<double> number = wholeTextNumber (text);
    if (!number || *number < 0.0 || *number > 1.0)
    {
        failure = rejected (values, text, "a normalized value is a number from 0 to 1");
        return false;
    }
    normalized = *number;
    return true;
}

// A value in the unit's terms, as the plug-in shows and reads it.
bool unitValue (Vst::IEditController& controller, const ParameterValues& values, const std::string& text,
                double& normalized, ToolFailure& failure)
{
    // Names come before numbers, so a choice whose text is "2" is taken as that choice and not as
    // the quantity 2.
    if (const ValueChoice* choice = findChoice (values, text))
    {
        normalized = choice->normalized;
        return true;
    }
    const std::optional<double> number = wholeTextNumber (text);
    // A word that matches no choice is refused here with the list of choices. A number goes on, as
    // the plug-in may still read it.
    if (!values.choices.empty () && !number)
    {
        failure = rejected (values, text, "it takes " + describeAcceptedValues (values));
        return false;
    }
    if (number && values.lowest && values.highest)
    {
        // The text for normalized 0 can show the larger number, when a parameter runs downwards,
        // so the two ends are put in order first.
        const double low = std::min (*values.lowest, *values.highest);
        const double high = std::max (*values.lowest, *values.highest);
        // The tolerance grows with the range but never falls below that of a range of 1. For 20 to
        // 20000 it is 0.000001 * 19980, about 0.02: 20000.01 passes and 20000.03 is refused.
        const double slack = kRangeTolerance * std::max (1.0, high - low);
        if (*number < low - slack || *number > high + slack)
        {
            failure = rejected (values, text,
                                "outside " + describeAcceptedValues (values) + " (--set-normalized takes 0 to 1)");
            return false;
        }
    }
    std::optional<double> read = valueFromText (controller, values.info.id, text);
    // A plug-in may want its units after the number ("440 Hz").
    if (!read && number && !values.units.empty ())
        read = valueFromText (controller, values.info.id, text + " " + values.units);
    if (!read)
    {
        failure =
            rejected (values, text,
                      "the plug-in does not read it as a value (it shows " + describeAcceptedValues (values) + ")");
        return false;
    }
    // A number let through by the tolerance may be read as slightly beyond an end, so the result
    // is brought back into 0 to 1.
    normalized = std::clamp (*read, 0.0, 1.0);
    return true;
}

// A name is tried before a position, so a preset called "3" is found by its name even when it
// stands elsewhere in the list.
bool presetValue (const ParameterValues& values, const std::string& text, double& normalized, ToolFailure& failure)
{
    if (const ValueChoice* choice = findChoice (values, text))
    {
        normalized = choice->normalized;
        return true;
    }
    if (!values.choices.empty ())
    {
        const std::optional<double> index = wholeTextNumber (text);
        // With 5 presets, "0" to "4" are positions, "2.0" counts as 2, and "5" and "2.5" are
        // refused. The range is tested before the cast below, because converting a negative or too
        // large double to size_t is undefined.
        if (index && *index >= 0 && *index < static_cast<double> (values.choices.size ()) &&
            *index == std::floor (*index))
        {
            normalized = values.choices[static_cast<size_t> (*index)].normalized;
            return true;
        }
        failure = {kExitParameterRejected, "no preset '" + text + "': there are " +
                                               std::to_string (values.choices.size ()) + " (" +
                                               describeAcceptedValues (values) + "), numbered from 0"};
        return false;
    }
    failure = {kExitParameterRejected, "cannot choose preset '" + text +
                                           "': the plug-in does not name the values of " + quoted (values) +
                                           " (it shows " + describeAcceptedValues (values) +
                                           "); set it with --set-normalized " + values.title + "=VALUE"};
    return false;
}

} // namespace

bool resolveParameterSettings (Vst::IEditController& controller, const Pelmora::render::RenderOptions& options,
                               std::vector<ParameterValue>& values, ToolFailure& failure)
{
    // After a failure the list may hold the entries resolved up to then, so it is meaningful only
    // when the result is true.
    values.clear ();
    // With nothing to resolve, the plug-in is not asked for its parameters at all.
    if (options.preset.empty () && options.settings.empty ())
        return true;
    const ParameterTable table (controller);
    ParameterValues parameter;
    if (!options.preset.empty ())
    {
        double normalized = 0.0;
        if (!table.findPreset (parameter, failure) || !presetValue (parameter, options.preset, normalized, failure))
            return false;
        values.push_back ({parameter.info.id, normalized});
    }
    for (const ParameterSetting& setting : options.settings)
    {
        double normalized = 0.0;
        if (!table.find (setting.name, parameter, failure))
            return false;
        const bool valid = setting.normalized ? normalizedValue (parameter, setting.value, normalized, failure)
                                              : unitValue (controller, parameter, setting.value, normalized, failure);
        if (!valid)
            return false;
        // Repeats are not merged: a parameter named twice gives two entries, in the order given.
        values.push_back ({parameter.info.id, normalized});
    }
    return true;
}

} // namespace Pelmora::render
