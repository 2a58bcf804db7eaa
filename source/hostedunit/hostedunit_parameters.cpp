// The unit's parameter tree: a snapshot of its parameters for the processor,
// and new values into the unit, sample-accurately while render resources are
// allocated and at once otherwise.
#include "hostedunit.h"

#include "hostedunitstate.h"
#include "sampletime.h"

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

} // namespace

std::vector<HostedParameterInfo> HostedUnit::listParameters () const
{
    std::vector<HostedParameterInfo> parameters;
    const State& record = *state;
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
        parameters.push_back (std::move (info));
    }
    return parameters;
}

void HostedUnit::scheduleParameter (uint64_t address, int32_t sampleOffset, float value)
{
    const State& record = *state;
    if (record.scheduleParameterBlock)
    {
        const double eventTime = double (sampleOffset) + record.renderTimeStamp.mSampleTime;
        record.scheduleParameterBlock (toEventSampleTime (eventTime), kNoRamp, address, value);
        return;
    }
    if (!record.parameterTree)
        return;
    // Not rendering: the value takes effect at once. Our own token as the
    // originator keeps the tree from reporting it back to our observer.
    if (AUParameter* parameter = record.parameterTree->parameterWithAddress (address))
        parameter->setValue (value, record.observerToken);
}

} // namespace Pelmora
