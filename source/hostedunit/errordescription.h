// The words of a platform error, as the HostedUnit passes them on.
#pragma once

#include "platform/foundation.h"

#include <string>

namespace Pelmora {

// The error's localized description; `fallback` when there is no error or
// its description has no UTF-8 form (UTF8String null), which says nothing
// either.
inline std::string describeError (const platform::NSError* error, const char* fallback)
{
    const platform::StrongRef<platform::NSString> description = error ? error->localizedDescription () : nullptr;
    const char* text = description ? description->UTF8String () : nullptr;
    return text ? text : fallback;
}

} // namespace Pelmora
