// Who the reference instrument is to the component registry and to hosts.
#pragma once

#include "platform/coreaudiotypes.h"

#include <cstdint>

namespace Pelmora::reference {

constexpr platform::AudioComponentDescription kReferenceComponent {
    platform::fourCharCode ("aumu"), platform::fourCharCode ("ymFM"), platform::fourCharCode ("vLMx"), 0, 0};

// major << 16 | minor << 8 | revision: 1.2.0
constexpr uint32_t kReferenceVersion = 0x00010200;

constexpr const char* kReferenceName = "Pelmora: Reference Instrument";

} // namespace Pelmora::reference
