#include "presets.h"

#include <algorithm>

namespace Pelmora::reference {

namespace {

constexpr PresetValues defaultsPreset ()
{
    PresetValues values {};
    for (int i = 0; i < kPresetValueCount; ++i)
    {
        const auto& row = kGlobalParameterRows[static_cast<size_t> (i) + 1];
        values[static_cast<size_t> (i)] = {static_cast<ParameterAddress> (row.address), row.defaultValue};
    }
    return values;
}

// clang-format off
constexpr PresetValues kGlassKeys {{
    {kOscShape, 0.f}, {kPulseWidth, 50.f}, {kFmMix, 85.f}, {kFmRatio, 3.f}, {kFmIndex, 3.5f},
    {kFmEnvAmount, 80.f}, {kDetune, 4.f},
    {kCutoff, 9000.f}, {kResonance, 5.f}, {kFilterEnvAmount, 1.f}, {kKeyTrack, 60.f},
    {kAmpAttack, 0.002f}, {kAmpDecay, 1.8f}, {kAmpSustain, 15.f}, {kAmpRelease, 0.6f},
    {kModAttack, 0.001f}, {kModDecay, 0.7f}, {kModSustain, 10.f}, {kModRelease, 0.5f},
    {kBendRange, 2.f}, {kVibratoRate, 5.f}, {kVibratoDepth, 20.f}, {kPressureDepth, 1.5f},
    {kTimbreDepth, 2.f}, {kBreathDepth, 2.f}, {kTremoloDepth, 40.f},
    {kVelocitySensitivity, 75.f}, {kStereoSpread, 50.f}, {kVolume, -6.f},
}};

// A pair is found by its address, so the order within a table is free. The number of pairs is not:
// one too many fails to compile, while a missing one compiles and leaves a zero address and value
// at the end.
constexpr PresetValues kWarmPad {{
    {kOscShape, 10.f}, {kPulseWidth, 40.f}, {kFmMix, 20.f}, {kFmRatio, 1.f}, {kFmIndex, 1.f},
    {kFmEnvAmount, 20.f}, {kDetune, 14.f},
    {kCutoff, 1200.f}, {kResonance, 15.f}, {kFilterEnvAmount, 1.5f}, {kKeyTrack, 30.f},
    {kAmpAttack, 0.9f}, {kAmpDecay, 1.5f}, {kAmpSustain, 80.f}, {kAmpRelease, 1.8f},
    {kModAttack, 1.2f}, {kModDecay, 2.f}, {kModSustain, 60.f}, {kModRelease, 2.f},
    {kBendRange, 2.f}, {kVibratoRate, 4.5f}, {kVibratoDepth, 25.f}, {kPressureDepth, 2.5f},
    {kTimbreDepth, 2.5f}, {kBreathDepth, 1.5f}, {kTremoloDepth, 30.f},
    {kVelocitySensitivity, 30.f}, {kStereoSpread, 70.f}, {kVolume, -8.f},
}};

// Volume is in decibels here; applyGlobal turns -4 into a gain of about 0.63.
constexpr PresetValues kPluckBass {{
    {kOscShape, 60.f}, {kPulseWidth, 30.f}, {kFmMix, 30.f}, {kFmRatio, 1.f}, {kFmIndex, 2.5f},
    {kFmEnvAmount, 90.f}, {kDetune, 3.f},
    {kCutoff, 350.f}, {kResonance, 35.f}, {kFilterEnvAmount, 3.5f}, {kKeyTrack, 40.f},
    {kAmpAttack, 0.002f}, {kAmpDecay, 0.45f}, {kAmpSustain, 40.f}, {kAmpRelease, 0.12f},
    {kModAttack, 0.001f}, {kModDecay, 0.25f}, {kModSustain, 0.f}, {kModRelease, 0.15f},
    {kBendRange, 2.f}, {kVibratoRate, 5.f}, {kVibratoDepth, 15.f}, {kPressureDepth, 1.5f},
    {kTimbreDepth, 2.f}, {kBreathDepth, 2.f}, {kTremoloDepth, 20.f},
    {kVelocitySensitivity, 70.f}, {kStereoSpread, 10.f}, {kVolume, -4.f},
}};

constexpr PresetValues kBrassSection {{
    {kOscShape, 5.f}, {kPulseWidth, 50.f}, {kFmMix, 25.f}, {kFmRatio, 1.f}, {kFmIndex, 2.f},
    {kFmEnvAmount, 60.f}, {kDetune, 9.f},
    {kCutoff, 900.f}, {kResonance, 10.f}, {kFilterEnvAmount, 2.5f}, {kKeyTrack, 50.f},
    {kAmpAttack, 0.06f}, {kAmpDecay, 0.3f}, {kAmpSustain, 85.f}, {kAmpRelease, 0.25f},
    {kModAttack, 0.08f}, {kModDecay, 0.6f}, {kModSustain, 55.f}, {kModRelease, 0.3f},
    {kBendRange, 2.f}, {kVibratoRate, 5.5f}, {kVibratoDepth, 35.f}, {kPressureDepth, 2.f},
    {kTimbreDepth, 2.f}, {kBreathDepth, 3.f}, {kTremoloDepth, 30.f},
    {kVelocitySensitivity, 50.f}, {kStereoSpread, 40.f}, {kVolume, -7.f},
}};

// Made for MPE controllers: 48 semitones of per-note bend, strong pressure
// and timbre response.
constexpr PresetValues kExpressiveLead {{
    {kOscShape, 40.f}, {kPulseWidth, 45.f}, {kFmMix, 40.f}, {kFmRatio, 2.f}, {kFmIndex, 1.2f},
    {kFmEnvAmount, 30.f}, {kDetune, 6.f},
    {kCutoff, 1500.f}, {kResonance, 30.f}, {kFilterEnvAmount, 1.f}, {kKeyTrack, 60.f},
    {kAmpAttack, 0.01f}, {kAmpDecay, 0.5f}, {kAmpSustain, 90.f}, {kAmpRelease, 0.35f},
    {kModAttack, 0.02f}, {kModDecay, 0.8f}, {kModSustain, 50.f}, {kModRelease, 0.4f},
    {kBendRange, 48.f}, {kVibratoRate, 5.8f}, {kVibratoDepth, 40.f}, {kPressureDepth, 3.f},
    {kTimbreDepth, 3.f}, {kBreathDepth, 4.f}, {kTremoloDepth, 50.f},
    {kVelocitySensitivity, 40.f}, {kStereoSpread, 30.f}, {kVolume, -6.f},
}};
// clang-format on

constexpr std::array<PresetValues, kPresetCount> kPresets {
    defaultsPreset (), kGlassKeys, kWarmPad, kPluckBass, kBrassSection, kExpressiveLead,
};

} // namespace

// Runs parallel to kPresets: a name and its values share an index, so both lists must be changed
// together and in the same order.
const std::array<const char*, kPresetCount> kPresetNames {
    "Init", "Glass Keys", "Warm Pad", "Pluck Bass", "Brass Section", "Expressive Lead",
};

// An index out of range picks the nearest preset, so -1 gives "Init". The reference points into a
// constant table and stays valid for the life of the program.
const PresetValues& presetValues (int presetIndex)
{
    return kPresets[static_cast<size_t> (std::clamp (presetIndex, 0, kPresetCount - 1))];
}

} // namespace Pelmora::reference
