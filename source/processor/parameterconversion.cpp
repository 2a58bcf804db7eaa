#include "processor/parameterconversion.h"

namespace Pelmora {

double unitToNormalized (uint64_t address, float unitValue, const ParameterRange& range)
{
    const float width = range.minValue < range.maxValue ? range.maxValue - range.minValue : 1.f;
    double normalized = double ((unitValue - range.minValue) / width);
    if (isPitchBendAddress (address))
        normalized *= kPitchBendScaleInverse;
    // In this order, so that NaN (which fails both tests) ends at 1.
    normalized = normalized < 1.0 ? normalized : 1.0;
    normalized = normalized > 0.0 ? normalized : 0.0;
    return normalized;
}

float normalizedToUnit (uint32_t id, double normalized, const ParameterRange& range)
{
    const float width = range.maxValue - range.minValue;
    double scaled = normalized;
    if (isPitchBendAddress (id))
        scaled *= kPitchBendScale;
    // Two statements: a multiply-add must not be fused into one rounding.
    const float product = float (scaled) * width;
    return product + range.minValue;
}

} // namespace Pelmora
