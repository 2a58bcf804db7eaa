#include "parameterlisting.h"

#include "public.sdk/source/vst/utility/stringconvert.h"

#include <cstdio>

namespace PelmoraRender {

using namespace Steinberg;

void printParameters (Vst::IEditController& controller, const std::string& className, std::ostream& out)
{
    const int32 count = controller.getParameterCount ();
    out << "parameters of \"" << className << "\": " << count << "\n";
    for (int32 index = 0; index < count; ++index)
    {
        Vst::ParameterInfo info {};
        if (controller.getParameterInfo (index, info) != kResultOk)
        {
            out << "  [" << index << "] (no information)\n";
            continue;
        }
        char line[96];
        std::snprintf (line, sizeof (line), "  %10u  0x%08X  default %.6f  ", info.id, info.id,
                       info.defaultNormalizedValue);
        out << line << VST3::StringConvert::convert (info.title) << "\n";
    }
}

} // namespace PelmoraRender
