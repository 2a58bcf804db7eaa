// Class IDs and descriptions of the module's two plug-in classes. Both are
// AUv3VST3Processor; they differ only in its variant flag.
#pragma once

#include "pluginterfaces/base/funknown.h"

namespace Pelmora {

// "Pelmora (MPE)": each MIDI channel drives that channel's unit parameters.
static const Steinberg::FUID kMpeProcessorUID (0x41F57AC3, 0xFDBE404B, 0xA4203917, 0x14B975F8);
// "Pelmora": every channel drives the first channel's unit parameters.
static const Steinberg::FUID kPlainProcessorUID (0xA3AA8E0D, 0x254C4984, 0xBC440E8D, 0x565B5B68);

constexpr const char* kMpeClassName = "Pelmora (MPE)";
constexpr const char* kPlainClassName = "Pelmora";
constexpr const char* kClassSubCategories = "Instrument|Synth";

} // namespace Pelmora
