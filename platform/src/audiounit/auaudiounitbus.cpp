/*
 * Makes buses, guards their formats and groups them into arrays for a unit. A bus copies the rate
 * and channel count it is given into a standard format of its own. Once an array has been made for
 * a unit, its buses hold a weak link to that unit's render core, and setFormat uses it to refuse
 * changes while resources are allocated.
 */
#include "platform/auaudiounit.h"

#include "rendercore.h"

#include <algorithm>
#include <string>

namespace Pelmora::platform {

namespace {

constexpr const char* kOSStatusErrorDomain = "NSOSStatusErrorDomain";

void reportFormatError (StrongRef<NSError>* outError, const std::string& description)
{
    if (outError)
        *outError =
            NSError::errorWithDomain (kOSStatusErrorDomain, kAudioUnitErr_FormatNotSupported, description.c_str ());
}

} // namespace

StrongRef<AUAudioUnitBus> AUAudioUnitBus::initWithFormat (const AVAudioFormat* format, StrongRef<NSError>* outError)
{
    if (!format || !format->isStandard ())
    {
        reportFormatError (outError, "a bus takes only the standard non-interleaved 32-bit float format");
        return nullptr;
    }
    auto bus = StrongRef<AUAudioUnitBus>::adopt (new AUAudioUnitBus (
        AVAudioFormat::initStandardFormatWithSampleRate (format->sampleRate (), format->channelCount ())));
    // A bus always supports the format it was made with.
    bus->maxChannels = std::max (bus->maxChannels, format->channelCount ());
    return bus;
}

bool AUAudioUnitBus::setFormat (const AVAudioFormat* format, StrongRef<NSError>* outError)
{
    if (!format)
    {
        reportFormatError (outError, "no format given");
        return false;
    }
    if (!format->isStandard ())
    {
        reportFormatError (outError, "a bus takes only the standard non-interleaved 32-bit float format");
        return false;
    }
    const AVAudioChannelCount channels = format->channelCount ();
    // With a range of 1 to 2, a format of 3 channels is refused; the bus keeps its old format, as
    // every refusal returns before busFormat is set.
    if (channels < minChannels || channels > maxChannels)
    {
        reportFormatError (outError, "the bus does not take " + std::to_string (channels) + " channels (it takes " +
                                         std::to_string (minChannels) + " to " + std::to_string (maxChannels) + ")");
        return false;
    }
    // Null when the bus belongs to no unit or the unit's core is gone; nothing then holds the
    // format fixed.
    const auto core = ownerCore.lock ();
    if (core && core->isAllocated ())
    {
        reportFormatError (outError, "the format cannot change while render resources are allocated");
        return false;
    }
    busFormat = AVAudioFormat::initStandardFormatWithSampleRate (format->sampleRate (), channels);
    return true;
}

void AUAudioUnitBus::setSupportedChannelCounts (AVAudioChannelCount minimum, AVAudioChannelCount maximum)
{
    // Forces a usable range: 0 and 0 become 1 to 1, and 4 and 2 become 4 to 4.
    minChannels = std::max<AVAudioChannelCount> (minimum, 1);
    maxChannels = std::max (maximum, minChannels);
}

StrongRef<AUAudioUnitBusArray> AUAudioUnitBusArray::initWithAudioUnit (AUAudioUnit* owner,
                                                                       std::vector<StrongRef<AUAudioUnitBus>> busses)
{
    // Null entries go first, as the loop below dereferences each bus; a list of bus, null, bus
    // ends up with two entries and the second bus at index 1.
    busses.erase (std::remove (busses.begin (), busses.end (), StrongRef<AUAudioUnitBus> ()), busses.end ());
    for (const auto& bus : busses)
        bus->ownerCore = owner ? std::weak_ptr<const internal::RenderCore> (owner->renderCore)
                               : std::weak_ptr<const internal::RenderCore> ();
    return StrongRef<AUAudioUnitBusArray>::adopt (new AUAudioUnitBusArray (std::move (busses)));
}

AUAudioUnitBus* AUAudioUnitBusArray::objectAtIndexedSubscript (NSUInteger index) const
{
    // Null past the end. The array keeps the reference, so a caller that needs the bus for longer
    // must retain it.
    return index < busses.size () ? busses[index].get () : nullptr;
}

} // namespace Pelmora::platform
