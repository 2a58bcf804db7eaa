/*
 * Walks the controller's parameters by index and prints the numbers and title of each, with its
 * accepted values beneath, all from one inspectParameter call.
 */
#include "parameterlisting.h"

#include "parametervalues.h"

#include "public.sdk/source/vst/utility/stringconvert.h"

#include <cstdio>

namespace Pelmora::render {

using namespace Steinberg;

namespace {

// Under the title column, so that the listing reads as a table.
constexpr const char* kValuesIndent = "                                       values ";

} // namespace

void printParameters (Vst::IEditController& controller, const std::string& className, std::ostream& out)
{
    const int32 count = controller.getParameterCount ();
    out << "parameters of \"" << className << "\": " << count << "\n";
    for (int32 index = 0; index < count; ++index)
    {
        const ParameterValues values = inspectParameter (controller, index);
        const Vst::ParameterInfo& info = values.info;
        // An index the plug-in gives no information for still gets a line, so the entries match
        // the count in the heading.
        if (!values.known)
        {
            out << "  [" << index << "] (no information)\n";
            continue;
        }
        char line[96];
        // The title stays out of the fixed buffer and is streamed after it, so a long one is not
        // cut.
        std::snprintf (line, sizeof (line), "  %10u  0x%08X  default %.6f  ", info.id, info.id,
                       info.defaultNormalizedValue);
        out << line << values.title << "\n" << kValuesIndent << describeAcceptedValues (values) << "\n";
    }
}

} // namespace Pelmora::render
