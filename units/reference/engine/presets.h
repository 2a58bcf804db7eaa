// The factory presets. Choosing a preset (the kPreset parameter) sets every
// other sound parameter (below kSoundParameterCount); presetValues says to what, without side effects,
// so that whoever reports parameter changes can tell observers exactly what
// a preset change did.
#pragma once

#include "parametertable.h"

#include <array>

namespace Pelmora::reference {

struct ParameterValue
{
    ParameterAddress address;
    float value;
};

// One value for each sound parameter except kPreset itself.
constexpr int kPresetValueCount = kSoundParameterCount - 1;
using PresetValues = std::array<ParameterValue, kPresetValueCount>;

extern const std::array<const char*, kPresetCount> kPresetNames;

// The values preset presetIndex sets (the index is clamped to the presets
// that exist). Preset 0, "Init", is the table's defaults.
const PresetValues& presetValues (int presetIndex);

} // namespace Pelmora::reference
