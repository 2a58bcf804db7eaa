#include "parametertreebuilder.h"

#include "engine/parametertable.h"
#include "engine/presets.h"

#include <cstring>
#include <vector>

namespace Pelmora::reference {

namespace {

using namespace platform;

constexpr const char* kChannelControlsGroupIdentifier = "channelControls";
constexpr const char* kChannelControlsGroupName = "Channel Controls";
constexpr AudioUnitParameterOptions kReadWrite = kAudioUnitParameterFlag_IsReadable |
                                                 kAudioUnitParameterFlag_IsWritable;

struct UnitMapping
{
    const char* tableUnit;
    AudioUnitParameterUnit unit;
};

// The table's unit names and the platform's units; octaves have no unit of
// their own and go by name.
constexpr UnitMapping kUnitMappings[] {
    {"Hz", kAudioUnitParameterUnit_Hertz},       {"s", kAudioUnitParameterUnit_Seconds},
    {"dB", kAudioUnitParameterUnit_Decibels},    {"%", kAudioUnitParameterUnit_Percent},
    {"cents", kAudioUnitParameterUnit_Cents},    {"semitones", kAudioUnitParameterUnit_RelativeSemiTones},
    {"oct", kAudioUnitParameterUnit_CustomUnit},
};

// The kind is tested before the unit name, so an indexed parameter is shown as indexed whatever
// its unit text says. A name that is not in the mapping gives the generic unit.
AudioUnitParameterUnit unitOf (const ParameterDescriptor& descriptor)
{
    if (descriptor.kind == ParameterKind::indexed)
        return kAudioUnitParameterUnit_Indexed;
    for (const UnitMapping& mapping : kUnitMappings)
        if (std::strcmp (mapping.tableUnit, descriptor.unit) == 0)
            return mapping.unit;
    return kAudioUnitParameterUnit_Generic;
}

// The names of an indexed parameter's values: the preset's are the presets'
// names. Continuous parameters have none.
StrongRef<NSArray> valueStringsOf (const ParameterDescriptor& descriptor)
{
    if (descriptor.address != kPreset)
        return nullptr;
    std::vector<StrongRef<Object>> names;
    names.reserve (kPresetNames.size ());
    for (const char* name : kPresetNames)
        names.push_back (NSString::stringWithUTF8String (name));
    return NSArray::arrayWithObjects (std::move (names));
}

// Frequencies and times span decades: a view shows them on a logarithmic
// scale, where each octave or doubling takes the same room.
AudioUnitParameterOptions flagsOf (const ParameterDescriptor& descriptor)
{
    const AudioUnitParameterUnit unit = unitOf (descriptor);
    const bool spansDecades = (unit == kAudioUnitParameterUnit_Hertz || unit == kAudioUnitParameterUnit_Seconds) &&
                              descriptor.minValue > 0.f;
    return kReadWrite | (spansDecades ? kAudioUnitParameterFlag_DisplayLogarithmic : 0u);
}

StrongRef<AUParameterNode> makeParameter (const ParameterDescriptor& descriptor)
{
    return AUParameterTree::createParameterWithIdentifier (descriptor.identifier.c_str (),
                                                           descriptor.displayName.c_str (), descriptor.address,
                                                           descriptor.minValue, descriptor.maxValue,
                                                           unitOf (descriptor), descriptor.unit, flagsOf (descriptor),
                                                           descriptor.defaultValue, valueStringsOf (descriptor));
}

// The parameters of a span in groups, one per run of parameters that share a
// group identifier (the table keeps each group's parameters together).
std::vector<StrongRef<AUParameterNode>> groupsOf (const ParameterSpan& span)
{
    std::vector<StrongRef<AUParameterNode>> groups;
    for (int first = 0; first < span.size ();)
    {
        const ParameterDescriptor& leader = span[first];
        std::vector<StrongRef<AUParameterNode>> members;
        int next = first;
        // The leader always matches itself, so next moves on by at least one and the outer loop
        // ends. Group identifiers A, A, B give the runs [0, 2) and [2, 3).
        for (; next < span.size () && span[next].groupIdentifier == leader.groupIdentifier.c_str (); ++next)
            members.push_back (makeParameter (span[next]));
        groups.push_back (AUParameterTree::createGroupWithIdentifier (
            leader.groupIdentifier.c_str (), leader.groupName.c_str (), std::move (members)));
        first = next;
    }
    return groups;
}

} // namespace

StrongRef<AUParameterTree> buildParameterTree ()
{
    std::vector<StrongRef<AUParameterNode>> children = groupsOf (globalParameters ());
    // Appended after the global groups, which keeps the flattened tree in table order.
    children.push_back (AUParameterTree::createGroupWithIdentifier (
        kChannelControlsGroupIdentifier, kChannelControlsGroupName, groupsOf (channelControlParameters ())));
    return AUParameterTree::createTreeWithChildren (std::move (children));
}

} // namespace Pelmora::reference
