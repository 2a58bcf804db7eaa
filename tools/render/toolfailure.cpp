/*
 * Turns a failure into one line on standard error and an exit code; reportFailure prints through
 * reportWarning, which flattens the text with oneLine.
 */
#include "toolfailure.h"

#include <algorithm>
#include <cstdio>

namespace Pelmora::render {

std::string oneLine (std::string text)
{
    // Stripped before the replacing below, which would turn them into trailing spaces.
    while (!text.empty () && (text.back () == '\n' || text.back () == '\r'))
        text.pop_back ();
    std::replace (text.begin (), text.end (), '\n', ' ');
    std::replace (text.begin (), text.end (), '\r', ' ');
    return text;
}

int reportFailure (const ToolFailure& failure)
{
    if (!failure.message.empty ())
        reportWarning (failure.message);
    return failure.exitCode;
}

void reportWarning (const std::string& message)
{
    // stdout may hold a half-written listing; the message goes after it.
    std::fflush (stdout);
    std::fprintf (stderr, "%s: %s\n", kProgramName, oneLine (message).c_str ());
}

} // namespace Pelmora::render
