// The parameter conversions as they were first written: the reference for
// the tests and the benchmark of the production ones (processor/
// parameterconversion.h), which must give the very same bits.
#pragma once

#include "processor/parameterconversion.h"

#include <cstdint>

namespace Pelmora {
namespace Reference {

double unitToNormalized (uint64_t address, float unitValue, const ParameterRange& range);
float normalizedToUnit (uint32_t id, double normalized, const ParameterRange& range);

} // namespace Reference
} // namespace Pelmora
