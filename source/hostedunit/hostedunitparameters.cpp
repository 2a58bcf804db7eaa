// The unit's parameter tree: a snapshot of its parameters for the processor
// (with how a host should show their values), and new values into the unit,
// sample-accurately while render resources are allocated and at once
// otherwise.
#include "hostedunit.h"

#include "hostedunitrecord.h"

namespace Pelmora {
namespace {

using namespace platform;

constexpr AUAudioFrameCount kNoRamp = 0;

// The string's UTF-8 bytes up to its terminating NUL; empty for nil and for
// a string that has no UTF-8 form (UTF8String gives null then).
std::string utf8Bytes (const StrongRef<NSString>& text)
{
    const char* bytes = text ? text->UTF8String () : nullptr;
    return bytes ? std::string (bytes) : std::string ();
}

// The strings of an array, in order; elements that are not strings leave
// an empty name in their place, so that each name keeps its value's index.
std::vector<std::string> utf8Strings (const StrongRef<NSArray>& array)
{
    std::vector<std::string> strings;
    if (!array)
        return strings;
    strings.reserve (array->count ());
    for (const StrongRef<Object>& element : *array)
    {
        const auto* text = dynamic_cast<const NSString*> (element.get ());
        strings.emplace_back (text ? text->UTF8String () : "");
    }
    return strings;
}

struct UnitLabel
{
    AudioUnitParameterUnit unit;
    const char* label;
};

constexpr UnitLabel kUnitLabels[] {
    {kAudioUnitParameterUnit_Percent, "%"},
    {kAudioUnitParameterUnit_Seconds, "s"},
    {kAudioUnitParameterUnit_SampleFrames, "samples"},
    {kAudioUnitParameterUnit_Hertz, "Hz"},
    {kAudioUnitParameterUnit_Cents, "cents"},
    {kAudioUnitParameterUnit_RelativeSemiTones, "semitones"},
    {kAudioUnitParameterUnit_Decibels, "dB"},
    {kAudioUnitParameterUnit_Degrees, "deg"},
    {kAudioUnitParameterUnit_Meters, "m"},
    {kAudioUnitParameterUnit_AbsoluteCents, "cents"},
    {kAudioUnitParameterUnit_Octaves, "oct"},
    {kAudioUnitParameterUnit_BPM, "BPM"},
    {kAudioUnitParameterUnit_Beats, "beats"},
    {kAudioUnitParameterUnit_Milliseconds, "ms"},
};

} // namespace

HostedValueStyle valueStyle (const HostedParameterInfo& info)
{
    switch (info.unit)
    {
        case kAudioUnitParameterUnit_Indexed: return HostedValueStyle::indexed;
        case kAudioUnitParameterUnit_Boolean: return HostedValueStyle::boolean;
        default: return HostedValueStyle::number;
    }
}

std::string unitLabel (const HostedParameterInfo& info)
{
    if (info.unit == kAudioUnitParameterUnit_CustomUnit)
        return info.unitName;
    for (const UnitLabel& known : kUnitLabels)
        if (known.unit == info.unit)
            return known.label;
    return {};
}

std::vector<HostedParameterInfo> HostedUnit::listParameters () const
{
    std::vector<HostedParameterInfo> parameters;
    const Record& record = *sharedRecord;
    if (!record.parameterTree)
        return parameters;
    StrongRef<NSArray> all = record.parameterTree->allParameters ();
    if (!all)
        return parameters;
    for (const StrongRef<Object>& element : *all)
    {
        const auto* parameter = dynamic_cast<const AUParameter*> (element.get ());
        if (!parameter)
            continue;
        HostedParameterInfo info;
        info.address = parameter->address ();
        info.identifier = utf8Bytes (parameter->identifier ());
        info.displayName = utf8Bytes (parameter->displayName ());
        info.minValue = parameter->minValue ();
        info.maxValue = parameter->maxValue ();
        info.value = parameter->value ();
        info.unit = parameter->unit ();
        info.unitName = utf8Bytes (parameter->unitName ());
        info.flags = parameter->flags ();
        info.valueStrings = utf8Strings (parameter->valueStrings ());
        parameters.push_back (std::move (info));
    }
    return parameters;
}

ParameterLane HostedUnit::parameterLane () noexcept
{
    Record& record = *sharedRecord;
    if (!record.scheduleParameterBlock)
        return {};
    auto schedule = [] (void* block, int64_t eventTime, uint64_t address, float value) {
        return (*static_cast<const AUScheduleParameterBlock*> (block)) (eventTime, kNoRamp, address, value);
    };
    return {schedule, &record.scheduleParameterBlock, record.blockStartTime};
}

ScheduleStatus HostedUnit::scheduleParameter (uint64_t address, int32_t offset, float value)
{
    if (const ParameterLane lane = parameterLane ())
        return lane.scheduleParameter (address, offset > 0 ? offset : 0, value);
    const Record& record = *sharedRecord;
    if (!record.parameterTree)
        return ScheduleStatus::dropped;
    // Not rendering: the value takes effect at once. Our own token as the
    // originator keeps the tree from reporting it back to our observer.
    AUParameter* parameter = record.parameterTree->parameterWithAddress (address);
    if (!parameter)
        return ScheduleStatus::dropped;
    parameter->setValue (value, record.observerToken);
    return ScheduleStatus::applied;
}

} // namespace Pelmora
