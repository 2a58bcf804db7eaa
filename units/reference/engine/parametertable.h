// The reference instrument's parameters: every one of them described in one
// table built at compile time (kParameterTable), global sound parameters
// first (addresses 0 to kGlobalParameterCount - 1, in address order), then
// the per-channel control parameters of channels 0 to 15 at
// kChannelControlAddressBase + channel * kChannelControlStride + slot,
// channel by channel. Parameters of one group are contiguous in the table.
//
// Channel numbers in identifiers, display names and group names count from
// 1, as players see MIDI channels: channel index 3 (addresses 0x93xx) is
// "pitchBendCh4" / "Pitch Bend Ch4" in group "channel4" / "Channel 4".
#pragma once

#include "fixedtext.h"

#include <array>
#include <cstdint>

namespace Pelmora::reference {

using ParameterAddress = uint64_t;
using ParameterText = FixedText<32>;

// Integer-valued selectors (the preset) are indexed; the rest are continuous.
enum class ParameterKind : uint8_t
{
    continuous,
    indexed,
};

// One entry of kParameterTable. The four texts are held inside the entry, so each is limited to 31
// characters plus the NUL, and append drops the excess silently.
struct ParameterDescriptor
{
    ParameterAddress address {0};
    ParameterText identifier;
    ParameterText displayName;
    ParameterText groupIdentifier;
    ParameterText groupName;
    float minValue {0.f};
    float maxValue {0.f};
    // Must itself lie between minValue and maxValue: constrainParameterValue returns it for NaN
    // without clamping it.
    float defaultValue {0.f};
    // Points at a string literal of the spec row instead of holding a copy, unlike the texts
    // above.
    const char* unit {""}; // "Hz", "s", "dB", "%", "cents", "oct", "semitones" or ""
    ParameterKind kind {ParameterKind::continuous};
};

//------------------------------------------------------------------------
// Global parameters, by address.
enum GlobalParameter : int
{
    kPreset = 0,
    // Oscillator
    kOscShape,
    kPulseWidth,
    kFmMix,
    kFmRatio,
    kFmIndex,
    kFmEnvAmount,
    kDetune,
    // Filter
    kCutoff,
    kResonance,
    kFilterEnvAmount,
    kKeyTrack,
    // Amp envelope
    kAmpAttack,
    kAmpDecay,
    kAmpSustain,
    kAmpRelease,
    // Mod envelope (filter and FM index)
    kModAttack,
    kModDecay,
    kModSustain,
    kModRelease,
    // Modulation: what the per-channel controls do
    kBendRange,
    kVibratoRate,
    kVibratoDepth,
    kPressureDepth,
    kTimbreDepth,
    kBreathDepth,
    kTremoloDepth,
    // Output
    kVelocitySensitivity,
    kStereoSpread,
    kVolume,
    // A setting of the player's rather than of the sound: no preset sets it.
    kPolyphony, // the voices that may sound at once

    // Comes out as 30 and has to stay last, since it sizes the spec array and marks where the
    // channel blocks start in the table.
    kGlobalParameterCount
};

// The global parameters below this address make the sound, and a preset
// sets every one of them (kPreset itself aside).
constexpr int kSoundParameterCount = kPolyphony;

constexpr int kPresetCount = 6;
constexpr int kMaxPolyphony = 64;
constexpr int kDefaultPolyphony = 32;

//------------------------------------------------------------------------
// Per-channel control parameters.
constexpr int kChannelCount = 16;
// Has to stay above the last global address, because parameterIndex tests for globals first and
// treats what lies between the two ranges as unused.
constexpr ParameterAddress kChannelControlAddressBase = 0x9000;
// Leaves room for 256 slots per channel. A slot must stay below this value, or its address would
// decode as one of the next channel.
constexpr ParameterAddress kChannelControlStride = 0x100;

// Offsets within a channel's address range, with gaps between them. They are not array indexes;
// ChannelControl below is the dense numbering, and channelControlForSlot translates from slot to
// index.
enum ChannelControlSlot : uint32_t
{
    kModulationSlot = 0,
    kBreathSlot = 1,
    kPressureSlot = 2,
    kFootSlot = 3,
    kTimbreSlot = 4,
    kPitchBendSlot = 7,
    kChannelVolumeSlot = 9,
};

// Index of a channel control within one channel's block of the table, and
// within a channel's stored values.
enum ChannelControl : int
{
    kModulation = 0,
    kBreath,
    kPressure,
    kFoot,
    kTimbre,
    kPitchBend,
    kChannelVolume,

    // Sizes the arrays in ChannelState as well as the table blocks. combineWithMaster asserts that
    // it is 7, so a new control also needs a combining rule there.
    kChannelControlCount
};

// Exactly half of kPitchBendMax and the default of the pitch bend control, so a bend at rest
// contributes an offset of 0 when combineWithMaster subtracts it.
constexpr float kPitchBendCentre = 8192.f;
constexpr float kPitchBendMax = 16384.f;

// Takes the channel counted from 0 and a slot, not a ChannelControl. Channel 3 with slot 7 gives
// 0x9000 + 0x300 + 7 = 0x9307. The channel is not checked here, so callers pass 0 to 15.
constexpr ParameterAddress channelControlAddress (int channel, uint32_t slot)
{
    return kChannelControlAddressBase + static_cast<ParameterAddress> (channel) * kChannelControlStride + slot;
}

//------------------------------------------------------------------------
// The sources the table is built from.
struct GlobalParameterRow
{
    // Repeats the row's position in the array, which lets specsAreInOrder compare the two at
    // compile time.
    GlobalParameter address;
    const char* identifier;
    const char* displayName;
    const char* groupIdentifier;
    const char* groupName;
    float minValue;
    float maxValue;
    float defaultValue;
    const char* unit;
    ParameterKind kind;
};

constexpr ParameterKind kContinuous = ParameterKind::continuous;

// clang-format off
inline constexpr std::array<GlobalParameterRow, kGlobalParameterCount> kGlobalParameterRows {{
    {kPreset,              "preset",              "Preset",            "preset",      "Preset",       0.f, kPresetCount - 1.f, 0.f, "", ParameterKind::indexed},
    {kOscShape,            "oscShape",            "Osc Shape",         "oscillator",  "Oscillator",   0.f, 100.f,   25.f,    "%",         kContinuous},
    {kPulseWidth,          "pulseWidth",          "Pulse Width",       "oscillator",  "Oscillator",   5.f, 95.f,    35.f,    "%",         kContinuous},
    {kFmMix,               "fmMix",               "FM Mix",            "oscillator",  "Oscillator",   0.f, 100.f,   35.f,    "%",         kContinuous},
    {kFmRatio,             "fmRatio",             "FM Ratio",          "oscillator",  "Oscillator",   0.5f, 8.f,    2.f,     "",          kContinuous},
    {kFmIndex,             "fmIndex",             "FM Index",          "oscillator",  "Oscillator",   0.f, 8.f,     1.5f,    "",          kContinuous},
    {kFmEnvAmount,         "fmEnvAmount",         "FM Env Amount",     "oscillator",  "Oscillator",   0.f, 100.f,   50.f,    "%",         kContinuous},
    {kDetune,              "detune",              "Detune",            "oscillator",  "Oscillator",   0.f, 50.f,    7.f,     "cents",     kContinuous},
    {kCutoff,              "cutoff",              "Cutoff",            "filter",      "Filter",       20.f, 20000.f, 2500.f, "Hz",        kContinuous},
    {kResonance,           "resonance",           "Resonance",         "filter",      "Filter",       0.f, 100.f,   20.f,    "%",         kContinuous},
    {kFilterEnvAmount,     "filterEnvAmount",     "Filter Env Amount", "filter",      "Filter",       -6.f, 6.f,    2.f,     "oct",       kContinuous},
    {kKeyTrack,            "keyTrack",            "Key Track",         "filter",      "Filter",       0.f, 100.f,   50.f,    "%",         kContinuous},
    {kAmpAttack,           "ampAttack",           "Amp Attack",        "ampEnvelope", "Amp Envelope", 0.001f, 10.f, 0.005f,  "s",         kContinuous},
    {kAmpDecay,            "ampDecay",            "Amp Decay",         "ampEnvelope", "Amp Envelope", 0.001f, 10.f, 0.3f,    "s",         kContinuous},
    {kAmpSustain,          "ampSustain",          "Amp Sustain",       "ampEnvelope", "Amp Envelope", 0.f, 100.f,   70.f,    "%",         kContinuous},
    {kAmpRelease,          "ampRelease",          "Amp Release",       "ampEnvelope", "Amp Envelope", 0.001f, 10.f, 0.3f,    "s",         kContinuous},
    {kModAttack,           "modAttack",           "Mod Attack",        "modEnvelope", "Mod Envelope", 0.001f, 10.f, 0.01f,   "s",         kContinuous},
    {kModDecay,            "modDecay",            "Mod Decay",         "modEnvelope", "Mod Envelope", 0.001f, 10.f, 0.4f,    "s",         kContinuous},
    {kModSustain,          "modSustain",          "Mod Sustain",       "modEnvelope", "Mod Envelope", 0.f, 100.f,   30.f,    "%",         kContinuous},
    {kModRelease,          "modRelease",          "Mod Release",       "modEnvelope", "Mod Envelope", 0.001f, 10.f, 0.4f,    "s",         kContinuous},
    {kBendRange,           "bendRange",           "Bend Range",        "modulation",  "Modulation",   0.f, 48.f,    2.f,     "semitones", kContinuous},
    {kVibratoRate,         "vibratoRate",         "Vibrato Rate",      "modulation",  "Modulation",   0.1f, 12.f,   5.5f,    "Hz",        kContinuous},
    {kVibratoDepth,        "vibratoDepth",        "Vibrato Depth",     "modulation",  "Modulation",   0.f, 100.f,   30.f,    "cents",     kContinuous},
    {kPressureDepth,       "pressureDepth",       "Pressure Depth",    "modulation",  "Modulation",   0.f, 6.f,     2.f,     "oct",       kContinuous},
    {kTimbreDepth,         "timbreDepth",         "Timbre Depth",      "modulation",  "Modulation",   0.f, 6.f,     2.f,     "oct",       kContinuous},
    {kBreathDepth,         "breathDepth",         "Breath Depth",      "modulation",  "Modulation",   0.f, 8.f,     2.f,     "",          kContinuous},
    {kTremoloDepth,        "tremoloDepth",        "Tremolo Depth",     "modulation",  "Modulation",   0.f, 100.f,   50.f,    "%",         kContinuous},
    {kVelocitySensitivity, "velocitySensitivity", "Velocity Sens",     "output",      "Output",       0.f, 100.f,   60.f,    "%",         kContinuous},
    {kStereoSpread,        "stereoSpread",        "Stereo Spread",     "output",      "Output",       0.f, 100.f,   30.f,    "%",         kContinuous},
    {kVolume,              "volume",              "Volume",            "output",      "Output",       -60.f, 6.f,   -6.f,    "dB",        kContinuous},
    {kPolyphony,           "polyphony",           "Voices",            "output",      "Output",       1.f, kMaxPolyphony, kDefaultPolyphony, "", ParameterKind::indexed},
}};
// clang-format on

struct ChannelControlRow
{
    // One row describes the control for all 16 channels; describeChannelControl adds the channel
    // number to the texts and the address.
    ChannelControl control;
    ChannelControlSlot slot;
    const char* identifierStem; // identifier = stem + "Ch" + channel number
    const char* displayStem;    // display name = stem + " Ch" + channel number
    float minValue;
    float maxValue;
    // These defaults are the neutral values of combineWithMaster: 0 where controls add, 0.5 for
    // timbre, the centre for pitch bend and 1 for the volume factor. With another default, a
    // channel at rest would alter the notes it is combined with.
    float defaultValue;
};

// clang-format off
inline constexpr std::array<ChannelControlRow, kChannelControlCount> kChannelControlRows {{
    {kModulation,    kModulationSlot,    "modulation",    "Modulation",     0.f, 1.f,           0.f},
    {kBreath,        kBreathSlot,        "breath",        "Breath",         0.f, 1.f,           0.f},
    {kPressure,      kPressureSlot,      "pressure",      "Pressure",       0.f, 1.f,           0.f},
    {kFoot,          kFootSlot,          "foot",          "Foot",           0.f, 1.f,           0.f},
    {kTimbre,        kTimbreSlot,        "timbre",        "Timbre",         0.f, 1.f,           0.5f},
    {kPitchBend,     kPitchBendSlot,     "pitchBend",     "Pitch Bend",     0.f, kPitchBendMax, kPitchBendCentre},
    {kChannelVolume, kChannelVolumeSlot, "channelVolume", "Channel Volume", 0.f, 1.f,           1.f},
}};
// clang-format on

//------------------------------------------------------------------------
// The table.
constexpr int kChannelControlParameterCount = kChannelCount * kChannelControlCount;
// 30 global parameters and 16 * 7 = 112 channel controls make 142 entries.
constexpr int kParameterCount = kGlobalParameterCount + kChannelControlParameterCount;

namespace detail {

constexpr ParameterDescriptor describeGlobal (const GlobalParameterRow& row)
{
    ParameterDescriptor d;
    d.address = static_cast<ParameterAddress> (row.address);
    d.identifier = ParameterText (row.identifier);
    d.displayName = ParameterText (row.displayName);
    d.groupIdentifier = ParameterText (row.groupIdentifier);
    d.groupName = ParameterText (row.groupName);
    d.minValue = row.minValue;
    d.maxValue = row.maxValue;
    d.defaultValue = row.defaultValue;
    d.unit = row.unit;
    d.kind = row.kind;
    return d;
}

constexpr ParameterDescriptor describeChannelControl (int channel, const ChannelControlRow& row)
{
    const unsigned channelNumber = static_cast<unsigned> (channel) + 1;
    ParameterDescriptor d;
    d.address = channelControlAddress (channel, row.slot);
    d.identifier.append (row.identifierStem).append ("Ch").appendNumber (channelNumber);
    d.displayName.append (row.displayStem).append (" Ch").appendNumber (channelNumber);
    d.groupIdentifier.append ("channel").appendNumber (channelNumber);
    d.groupName.append ("Channel ").appendNumber (channelNumber);
    d.minValue = row.minValue;
    d.maxValue = row.maxValue;
    d.defaultValue = row.defaultValue;
    d.unit = "";
    d.kind = ParameterKind::continuous;
    return d;
}

constexpr std::array<ParameterDescriptor, kParameterCount> buildParameterTable ()
{
    std::array<ParameterDescriptor, kParameterCount> table {};
    for (size_t i = 0; i < kGlobalParameterRows.size (); ++i)
        table[i] = describeGlobal (kGlobalParameterRows[i]);
    for (int channel = 0; channel < kChannelCount; ++channel)
        for (size_t control = 0; control < kChannelControlRows.size (); ++control)
            table[kGlobalParameterRows.size () + static_cast<size_t> (channel) * kChannelControlRows.size () +
                  control] = describeChannelControl (channel, kChannelControlRows[control]);
    return table;
}

constexpr bool rowsAreInOrder ()
{
    for (size_t i = 0; i < kGlobalParameterRows.size (); ++i)
        if (kGlobalParameterRows[i].address != static_cast<GlobalParameter> (i))
            return false;
    for (size_t i = 0; i < kChannelControlRows.size (); ++i)
        if (kChannelControlRows[i].control != static_cast<ChannelControl> (i))
            return false;
    return true;
}
static_assert (rowsAreInOrder (), "parameter rows must be listed in address / control order");

} // namespace detail

// Being inline, the table is one object for the whole program, so pointers into it agree between
// source files and stay valid throughout the run.
inline constexpr std::array<ParameterDescriptor, kParameterCount> kParameterTable = detail::buildParameterTable ();

//------------------------------------------------------------------------
// Lookup.

// The control index (kModulation...) of a slot, or -1 for unused slots.
constexpr int channelControlForSlot (uint64_t slot)
{
    for (const auto& row : kChannelControlRows)
        if (row.slot == slot)
            return row.control;
    return -1;
}

// Position of an address in kParameterTable, or -1 when the instrument has
// no parameter there.
constexpr int parameterIndex (ParameterAddress address)
{
    // A global's address is also its table position, which specsAreInOrder guarantees.
    if (address < static_cast<ParameterAddress> (kGlobalParameterCount))
        return static_cast<int> (address);
    // The lower bound must be tested before the subtraction below, because addresses are unsigned
    // and a smaller one would wrap to a huge offset. The upper bound, 0xA000, is the first address
    // after channel 15.
    if (address < kChannelControlAddressBase ||
        address >= kChannelControlAddressBase + kChannelCount * kChannelControlStride)
        return -1;
    // Undoes channelControlAddress: 0x9307 leaves offset 0x307, which splits into channel 3 and
    // slot 7. Slot 7 is control 5, so the position is 30 + 3 * 7 + 5 = 56.
    const auto offset = address - kChannelControlAddressBase;
    const int channel = static_cast<int> (offset / kChannelControlStride);
    const int control = channelControlForSlot (offset % kChannelControlStride);
    // Without this test an unused slot would give the entry just before the channel's block; for
    // channel 0 that is position 29, the global volume.
    if (control < 0)
        return -1;
    return kGlobalParameterCount + channel * kChannelControlCount + control;
}

// The table position when channel and control are already known, without the slot search. It takes
// the dense control index, not a slot, and checks neither argument.
constexpr int channelControlIndex (int channel, ChannelControl control)
{
    return kGlobalParameterCount + channel * kChannelControlCount + control;
}

// The descriptor at an address, or nullptr.
constexpr const ParameterDescriptor* findParameter (ParameterAddress address)
{
    const int index = parameterIndex (address);
    // Points into kParameterTable itself, so the caller has nothing to free.
    return index < 0 ? nullptr : &kParameterTable[static_cast<size_t> (index)];
}

// A contiguous run of the table, for range-for loops.
struct ParameterSpan
{
    // The span owns nothing; both pointers refer to the table, and last is one past the final
    // entry.
    const ParameterDescriptor* first;
    const ParameterDescriptor* last;

    constexpr const ParameterDescriptor* begin () const { return first; }
    constexpr const ParameterDescriptor* end () const { return last; }
    constexpr int size () const { return static_cast<int> (last - first); }
    // Counts from the start of the span, not of the table, and is not range-checked. In
    // channelControlParameters () index 0 is table position 30.
    constexpr const ParameterDescriptor& operator[] (int i) const { return first[i]; }
};

constexpr ParameterSpan allParameters ()
{
    return {kParameterTable.data (), kParameterTable.data () + kParameterCount};
}

// Here the index within the span equals the parameter's address.
constexpr ParameterSpan globalParameters ()
{
    return {kParameterTable.data (), kParameterTable.data () + kGlobalParameterCount};
}

// All per-channel control parameters, channel 0's first.
constexpr ParameterSpan channelControlParameters ()
{
    return {kParameterTable.data () + kGlobalParameterCount, kParameterTable.data () + kParameterCount};
}

// The kChannelControlCount parameters of one channel (0 to 15), in
// ChannelControl order.
constexpr ParameterSpan channelControlParameters (int channel)
{
    // kModulation is 0, so this is the start of the channel's block. Channel 3 covers positions 51
    // to 57. The channel must be 0 to 15, as nothing checks it.
    const auto* first = kParameterTable.data () + channelControlIndex (channel, kModulation);
    return {first, first + kChannelControlCount};
}

// Clamps a value into the parameter's range; indexed parameters are rounded
// to the nearest integer. NaN gives the default.
float constrainParameterValue (const ParameterDescriptor& descriptor, float value);

} // namespace Pelmora::reference
