#include "referenceunit.h"

#include "componentinfo.h"
#include "fullstate.h"
#include "parametertreebuilder.h"
#include "referenceview.h"

#include "platform/dispatch.h"
#include "platform/runloop.h"

#include <new>
#include <stdexcept>

namespace Pelmora::reference {

namespace {

using namespace platform;

constexpr double kDefaultSampleRate = 48000.0;
// The rates the engine renders at.
constexpr double kLowestSampleRate = 8000.0;
constexpr double kHighestSampleRate = 768000.0;
constexpr AVAudioChannelCount kStereo = 2;
constexpr AVAudioChannelCount kMinOutputChannels = 1;
constexpr AVAudioChannelCount kMaxOutputChannels = 2;
constexpr const char* kOSStatusErrorDomain = "NSOSStatusErrorDomain";
constexpr const char* kNotOurStateText = "the state is not a state of this unit";

StrongRef<AUAudioUnitBus> makeOutputBus ()
{
    const auto format = AVAudioFormat::initStandardFormatWithSampleRate (kDefaultSampleRate, kStereo);
    StrongRef<AUAudioUnitBus> bus = AUAudioUnitBus::initWithFormat (format.get (), nullptr);
    bus->setSupportedChannelCounts (kMinOutputChannels, kMaxOutputChannels);
    return bus;
}

// Returns false in every case, so a caller can report an error and leave in one statement. A
// caller that passes no outError still gets the false.
bool fail (StrongRef<NSError>* outError, OSStatus status, const char* description)
{
    if (outError)
        *outError = NSError::errorWithDomain (kOSStatusErrorDomain, status, description);
    return false;
}

} // namespace

// The unit describes itself by its own codes, also when it was found through
// a description that leaves some of them open.
ReferenceUnit::ReferenceUnit ()
: AUAudioUnit (kReferenceComponent)
, parameters (std::make_shared<UnitParameters> ())
, renderer (std::make_unique<ReferenceRenderer> (parameters))
{
    // The order matters: the tree is attached to the shared values before it is published, and the
    // reporter, whose thread uses both, starts last and takes over the local reference.
    setBusses ({}, {makeOutputBus ()});
    StrongRef<AUParameterTree> tree = buildParameterTree ();
    UnitParameters::attach (parameters, *tree);
    setParameterTree (tree);
    reporter = std::make_unique<PresetReporter> (std::move (tree), parameters);
}

ReferenceUnit::~ReferenceUnit ()
{
    // The reporter goes first, so its thread is joined before the rest is torn down, unless this
    // destructor runs on that very thread.
    reporter.reset ();
    // A render block still held elsewhere refuses from now on, before the
    // renderer goes.
    if (renderResourcesAllocated ())
        AUAudioUnit::deallocateRenderResources ();
}

uint32_t ReferenceUnit::componentVersion () const
{
    return kReferenceVersion;
}

bool ReferenceUnit::allocateRenderResourcesAndReturnError (StrongRef<NSError>* outError)
{
    const StrongRef<AVAudioFormat> format = outputBusses ()->objectAtIndexedSubscript (0)->format ();
    // Tested before the base class allocates, so a refused rate leaves nothing to undo. Both
    // limits are themselves accepted: 8000 Hz passes, 7999 Hz does not.
    if (format && (format->sampleRate () < kLowestSampleRate || format->sampleRate () > kHighestSampleRate))
        return fail (outError, kAudioUnitErr_FormatNotSupported, "the unit renders at 8 kHz to 768 kHz");
    if (!AUAudioUnit::allocateRenderResourcesAndReturnError (outError))
        return false;
    try
    {
        renderer->prepare (format->sampleRate (), maximumFramesToRender (), format->channelCount ());
    }
    catch (const std::bad_alloc&)
    {
        // prepare may have made some of its buffers before it threw. The base class is taken back
        // first, so that rendering is refused by the time release empties them.
        AUAudioUnit::deallocateRenderResources ();
        renderer->release ();
        return fail (outError, kAudioUnitErr_FailedInitialization, "no memory for the render buffers");
    }
    return true;
}

void ReferenceUnit::deallocateRenderResources ()
{
    AUAudioUnit::deallocateRenderResources ();
    renderer->release ();
}

AUInternalRenderBlock ReferenceUnit::internalRenderBlock ()
{
    // The block captures a bare pointer, so copying or calling it touches no reference count and
    // does not keep the unit alive.
    ReferenceRenderer* render = renderer.get ();
    return [render] (AudioUnitRenderActionFlags*, const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
                     NSInteger outputBusNumber, AudioBufferList* outputData, const AURenderEvent* events,
                     AURenderPullInputBlock) -> AUAudioUnitStatus {
        if (!timestamp)
            return kAudioUnitErr_InvalidParameter;
        return render->render (*timestamp, frameCount, outputBusNumber, outputData, events);
    };
}

PropertyList ReferenceUnit::fullState () const
{
    // Read from the hand-over, which also holds the values the render thread applied from
    // scheduled events.
    StateValues values {};
    for (int i = 0; i < kParameterCount; ++i)
        values[static_cast<size_t> (i)] = parameters->handover ().value (i);
    return makeFullState (values, parameters->presetName ());
}

void ReferenceUnit::setFullState (const PropertyList& state)
{
    const std::optional<RestoredState> restored = readFullState (state);
    const StrongRef<AUParameterTree> tree = parameterTree ();
    // A state that is not this unit's is refused as a whole, so that the
    // host hears that it did not load.
    if (!restored)
        throw std::invalid_argument (kNotOurStateText);
    if (!tree)
        return;
    if (restored->presetName)
        parameters->setPresetName (*restored->presetName);
    for (int i = 0; i < kParameterCount; ++i)
        if (const std::optional<float>& value = restored->values[static_cast<size_t> (i)])
            if (AUParameter* parameter = tree->parameterWithAddress (kParameterTable[static_cast<size_t> (i)].address))
                parameters->restore (*parameter, *value);
}

void ReferenceUnit::requestViewControllerWithCompletionHandler (AUViewControllerCompletionHandler handler)
{
    if (!handler)
        return;
    // AppKit work belongs to the main thread; the answer holds the tree and
    // the parameters, not the unit, so it is safe even if the unit is gone
    // by the time it runs.
    auto answer = [handler, tree = parameterTree (), values = parameters] {
        handler (makeReferenceViewController (tree, values).get ());
    };
    // On the main thread the handler is called before this method returns; from any other thread
    // it is called later, from the main queue.
    if (NSThread::isMainThread ())
        answer ();
    else
        dispatch_async (dispatch_get_main_queue (), answer);
}

} // namespace Pelmora::reference
