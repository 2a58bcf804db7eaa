// AUAudioUnit's host side: buses, render resources and the three blocks.
// Instantiation through the registry lives with the registry.
#include "platform/auaudiounit.h"

#include "rendercore.h"

#include <new>
#include <string>

namespace Pelmora::platform {

namespace {

constexpr const char* kOSStatusErrorDomain = "NSOSStatusErrorDomain";

// Always answers false, so a caller can report and leave in one statement; a null outError just
// drops the text.
bool fail (StrongRef<NSError>* outError, OSStatus status, const std::string& description)
{
    if (outError)
        *outError = NSError::errorWithDomain (kOSStatusErrorDomain, status, description.c_str ());
    return false;
}

} // namespace

AUAudioUnit::AUAudioUnit (const AudioComponentDescription& componentDescription)
: ownDescription (componentDescription), renderCore (std::make_shared<internal::RenderCore> ())
{
    // Starts the unit with two empty arrays, so both bus lists exist before any buses are set.
    setBusses ({}, {});
}

AUAudioUnit::~AUAudioUnit ()
{
    // Blocks still held elsewhere find the core released and refuse.
    renderCore->release ();
}

// Replaces both arrays and ties each bus to this unit's core, through which the bus later sees
// whether its format is fixed. Null entries are dropped, so the buses after them move down an
// index.
void AUAudioUnit::setBusses (std::vector<StrongRef<AUAudioUnitBus>> inputBusses,
                             std::vector<StrongRef<AUAudioUnitBus>> outputBusses)
{
    inputBusArray = AUAudioUnitBusArray::initWithAudioUnit (this, std::move (inputBusses));
    outputBusArray = AUAudioUnitBusArray::initWithAudioUnit (this, std::move (outputBusses));
}

bool AUAudioUnit::renderResourcesAllocated () const noexcept
{
    return renderCore->isAllocated ();
}

// The value reaches the core only through the next allocation, so the order is deallocate, set,
// allocate.
void AUAudioUnit::setMaximumFramesToRender (AUAudioFrameCount frames)
{
    // As on the platform, the value is fixed while resources are allocated;
    // a change then is ignored without a word.
    if (!renderResourcesAllocated ())
        maxFrames = frames;
}

// Checks the output formats and the render block before it touches the core: a second output bus
// without a format fails with "output bus 1 has no format" and leaves the core as it was. On
// success the core has been handed the block and prepared for maxFrames.
bool AUAudioUnit::allocateRenderResourcesAndReturnError (StrongRef<NSError>* outError)
{
    if (const auto busses = outputBusses ())
    {
        for (NSUInteger index = 0; index < busses->count (); ++index)
        {
            const AUAudioUnitBus* bus = busses->objectAtIndexedSubscript (index);
            if (!bus || !bus->format ())
                return fail (outError, kAudioUnitErr_FormatNotSupported,
                             "output bus " + std::to_string (index) + " has no format");
        }
    }
    AUInternalRenderBlock internalBlock = internalRenderBlock ();
    if (!internalBlock)
        return fail (outError, kAudioUnitErr_FailedInitialization, "the unit has no internal render block");
    try
    {
        renderCore->prepare (std::move (internalBlock), maxFrames);
    }
    catch (const std::bad_alloc&)
    {
        // A failed prepare may have got part of the way, so the core is released before the error
        // goes out.
        renderCore->release ();
        return fail (outError, kAudioUnitErr_FailedInitialization, "no memory for the render event queue");
    }
    return true;
}

void AUAudioUnit::deallocateRenderResources ()
{
    // The destructor makes the same call whatever state the unit is in, so release has to accept a
    // core that was never prepared.
    renderCore->release ();
}

AURenderBlock AUAudioUnit::renderBlock ()
{
    // Captures the shared core and not the unit, so the block can outlive the unit; the last
    // holder to go destroys the core.
    return [core = renderCore] (AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                                AUAudioFrameCount frameCount, NSInteger outputBusNumber, AudioBufferList* outputData,
                                AURenderPullInputBlock pullInputBlock) {
        return core->render (actionFlags, timestamp, frameCount, outputBusNumber, outputData, pullInputBlock);
    };
}

AUScheduleParameterBlock AUAudioUnit::scheduleParameterBlock ()
{
    return [core = renderCore] (AUEventSampleTime eventSampleTime, AUAudioFrameCount rampDurationSampleFrames,
                                AUParameterAddress parameterAddress, AUValue value) {
        return core->scheduleParameter (eventSampleTime, rampDurationSampleFrames, parameterAddress, value);
    };
}

AUScheduleMIDIEventBlock AUAudioUnit::scheduleMIDIEventBlock ()
{
    if (!providesMIDIInput ())
        return nullptr;
    return [core = renderCore] (AUEventSampleTime eventSampleTime, uint8_t cable, NSInteger length,
                                const uint8_t* midiBytes) {
        return core->scheduleMIDI (eventSampleTime, cable, length, midiBytes);
    };
}

PropertyList AUAudioUnit::fullState () const
{
    // Holds nothing, and setFullState below ignores its argument, so a save and restore through
    // these two carries no state over.
    return PropertyList ();
}

void AUAudioUnit::setFullState (const PropertyList&) {}

// The handler comes by value, as units that keep it for later take it: a
// block is a handle, and copying one only retains it.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void AUAudioUnit::requestViewControllerWithCompletionHandler (AUViewControllerCompletionHandler handler)
{
    // Runs before the request returns, with null for no view controller.
    if (handler)
        handler (nullptr);
}

} // namespace Pelmora::platform
