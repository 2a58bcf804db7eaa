#include "fakeunit.h"

#include "fakeparametertree.h"

#include "platform/avaudioformat.h"
#include "platform/dispatch.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace Pelmora::FakeUnits {

using namespace platform;

namespace {

constexpr double kInitialBusSampleRate = 44100.0;
constexpr AVAudioChannelCount kInitialBusChannels = 2;
constexpr const char* kFakeErrorDomain = "PelmoraFakeUnits";
constexpr const char* kRefusedAllocationText = "the fake unit refused to allocate";
constexpr const char* kThrowingTreeText = "the fake unit threw instead of giving its tree";
constexpr const char* kRefusedStateText = "the fake unit refuses every state";
constexpr auto kReportInterval = std::chrono::microseconds (50);

std::vector<StrongRef<AUAudioUnitBus>> makeBusses (uint32_t count)
{
    std::vector<StrongRef<AUAudioUnitBus>> busses;
    StrongRef<AVAudioFormat> format =
        AVAudioFormat::initStandardFormatWithSampleRate (kInitialBusSampleRate, kInitialBusChannels);
    for (uint32_t i = 0; i < count; ++i)
    {
        StrongRef<NSError> error;
        busses.push_back (AUAudioUnitBus::initWithFormat (format.get (), &error));
    }
    return busses;
}

// True for Never as well: its controller is made, listed and kept with the handler.
bool deliversController (ViewAnswer answer)
{
    return answer != ViewAnswer::NoController;
}

} // namespace

// Everything the render block touches. The block shares it, so a block
// that outlives the unit still finds it.
struct FakeUnit::RenderSide
{
    explicit RenderSide (const FakeUnitConfig& config)
    : renderStatus (config.renderStatus)
    , outputLevel (config.outputLevel)
    , pullShapes (config.pullBuffers)
    , pullExtraFrames (config.pullExtraFrames)
    {
    }

    // Off the render thread, before rendering starts.
    void prepare (AUAudioFrameCount maxFrames)
    {
        capacityFrames = maxFrames;
        // Allocates what pull needs, so that rendering only fills it. A NullData shape keeps an
        // empty vector, which pull turns into a null mData; a Short one gets full storage and is
        // short in its byte size alone.
        pullStorage.assign (pullShapes.size (), {});
        for (size_t i = 0; i < pullShapes.size (); ++i)
            if (pullShapes[i].shape != PullBufferShape::NullData)
                pullStorage[i].assign (maxFrames, kPullSentinel);
        // AudioBufferList declares one AudioBuffer but continues past it, so the size is computed
        // for the real number. Words of uint64_t give the alignment its pointers need, and the
        // division rounds up: with an 8-byte header and 16-byte buffers, three shapes take 56
        // bytes, or 7 words.
        const size_t listBytes = offsetof (AudioBufferList, mBuffers) +
                                 std::max<size_t> (pullShapes.size (), 1) * sizeof (AudioBuffer);
        pullListStorage.assign ((listBytes + sizeof (uint64_t) - 1) / sizeof (uint64_t), 0);
    }

    AUAudioUnitStatus render (AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                              AUAudioFrameCount frameCount, NSInteger outputBusNumber, AudioBufferList* outputData,
                              const AURenderEvent* events, const AURenderPullInputBlock& pullInputBlock)
    {
        // Null when the recording gives no entry for this render; events are still handed to it
        // then, and pulling and output go on as usual.
        RecordedRender* recorded = recording.beginRender ();
        if (recorded)
            recordCall (*recorded, actionFlags, timestamp, frameCount, outputBusNumber, outputData, pullInputBlock);
        for (const AURenderEvent* event = events; event; event = event->head.next)
            recording.addEvent (recorded, *event);
        if (!pullShapes.empty () && pullInputBlock)
        {
            const AUAudioUnitStatus status = pull (timestamp, frameCount, pullInputBlock);
            if (recorded)
            {
                recorded->pulledInput = true;
                recorded->pullStatus = status;
            }
        }
        // Runs whatever the pull returned: a failed pull is only recorded, and the host gets the
        // configured renderStatus.
        writeOutput (frameCount, outputData);
        return renderStatus;
    }

    void recordCall (RecordedRender& recorded, const AudioUnitRenderActionFlags* actionFlags,
                     const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount, NSInteger outputBusNumber,
                     AudioBufferList* outputData, const AURenderPullInputBlock& pullInputBlock)
    {
        recorded.frameCount = frameCount;
        recorded.sampleTime = timestamp ? timestamp->mSampleTime : -1.0;
        recorded.timeStampFlags = timestamp ? timestamp->mFlags : 0;
        recorded.actionFlags = actionFlags ? *actionFlags : 0;
        recorded.outputBusNumber = outputBusNumber;
        recorded.hadPullInputBlock = bool (pullInputBlock);
        if (!outputData)
            return;
        recorded.bufferCount = outputData->mNumberBuffers;
        const AudioBuffer* buffers = outputData->mBuffers;
        for (uint32_t i = 0; i < outputData->mNumberBuffers && i < RecordedRender::kMaxBuffers; ++i)
        {
            recorded.bufferData[i] = buffers[i].mData;
            recorded.bufferByteSize[i] = buffers[i].mDataByteSize;
            recorded.bufferChannels[i] = buffers[i].mNumberChannels;
        }
    }

    AUAudioUnitStatus pull (const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
                            const AURenderPullInputBlock& pullInputBlock)
    {
        // Extra frames let the fake ask for more than the host requested, but not more than the
        // storage holds: with 64 extra and a capacity of 512, a render of 256 pulls 320 and one of
        // 512 pulls 512.
        const AUAudioFrameCount frames = std::min (frameCount + pullExtraFrames, capacityFrames);
        auto* list = reinterpret_cast<AudioBufferList*> (pullListStorage.data ());
        list->mNumberBuffers = uint32_t (pullShapes.size ());
        AudioBuffer* buffers = list->mBuffers;
        for (size_t i = 0; i < pullShapes.size (); ++i)
        {
            std::vector<float>& storage = pullStorage[i];
            // Refilled before each pull, so samples the block leaves alone hold the sentinel and
            // not the last pull's input.
            std::fill (storage.begin (), storage.end (), kPullSentinel);
            const bool shortBuffer = pullShapes[i].shape == PullBufferShape::Short;
            buffers[i].mNumberChannels = 1;
            buffers[i].mDataByteSize = shortBuffer ? pullShapes[i].shortByteSize : uint32_t (frames * sizeof (float));
            buffers[i].mData = storage.empty () ? nullptr : storage.data ();
        }
        AudioUnitRenderActionFlags pullFlags = 0;
        return pullInputBlock (&pullFlags, timestamp, frames, 0, list);
    }

    void writeOutput (AUAudioFrameCount frameCount, AudioBufferList* outputData) const
    {
        if (!outputData)
            return;
        AudioBuffer* buffers = outputData->mBuffers;
        for (uint32_t channel = 0; channel < outputData->mNumberBuffers; ++channel)
        {
            if (!buffers[channel].mData)
                continue;
            // The buffer's own byte size limits the frame count: 512 frames into 1024 bytes write
            // 256 floats.
            const size_t frames = std::min<size_t> (frameCount, buffers[channel].mDataByteSize / sizeof (float));
            auto* samples = static_cast<float*> (buffers[channel].mData);
            // Levels rise with the buffer index, so that swapped buffers can be told apart: an
            // outputLevel of 0.25 gives 0.25, then 0.5.
            std::fill (samples, samples + frames, outputLevel * float (channel + 1));
        }
    }

    const OSStatus renderStatus;
    const float outputLevel;
    const std::vector<PullBuffer> pullShapes;
    const AUAudioFrameCount pullExtraFrames;
    AUAudioFrameCount capacityFrames {0};
    RenderRecording recording;
    std::vector<std::vector<float>> pullStorage;
    std::vector<uint64_t> pullListStorage;
};

FakeUnit::FakeUnit (const FakeUnitConfig& config, std::shared_ptr<FakeUnitProbe> unitProbe)
: AUAudioUnit (config.description)
, configuration (config)
, probe (std::move (unitProbe))
, renderSide (std::make_shared<RenderSide> (config))
, viewAnswer (config.viewAnswer)
, state (config.fullState)
{
    setParameterTree (makeFakeParameterTree (config));
    setBusses (makeBusses (config.inputBusCount), makeBusses (config.outputBusCount));
    // Told last, when the tree and busses are in place. The probe is used unchecked, so it must
    // not be null.
    probe->unitCreated (this);
}

FakeUnit::~FakeUnit ()
{
    // The reporter works on this unit's members, so it ends before they do. A std::thread
    // destroyed while joinable would terminate the program.
    stopReporting ();
    joinViewThreads ();
    probe->unitDestroyed (this);
}

StrongRef<AUParameterTree> FakeUnit::parameterTree () const
{
    // reportFromOwnThread and startReporting go through this method too, so they throw as well.
    if (configuration.throwFromParameterTree)
        throw std::logic_error (kThrowingTreeText);
    return AUAudioUnit::parameterTree ();
}

bool FakeUnit::allocateRenderResourcesAndReturnError (StrongRef<NSError>* outError)
{
    if (configuration.failAllocation)
    {
        if (outError)
            *outError = NSError::errorWithDomain (kFakeErrorDomain, kAudioUnitErr_FailedInitialization,
                                                  kRefusedAllocationText);
        return false;
    }
    if (!AUAudioUnit::allocateRenderResourcesAndReturnError (outError))
        return false;
    renderSide->prepare (maximumFramesToRender ());
    framesAtAllocation = maximumFramesToRender ();
    ++allocations;
    return true;
}

void FakeUnit::deallocateRenderResources ()
{
    AUAudioUnit::deallocateRenderResources ();
    ++deallocations;
}

AUInternalRenderBlock FakeUnit::internalRenderBlock ()
{
    std::shared_ptr<RenderSide> side = renderSide;
    return [side] (AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                   AUAudioFrameCount frameCount, NSInteger outputBusNumber, AudioBufferList* outputData,
                   const AURenderEvent* events, AURenderPullInputBlock pullInputBlock) -> AUAudioUnitStatus {
        return side->render (actionFlags, timestamp, frameCount, outputBusNumber, outputData, events, pullInputBlock);
    };
}

const RenderRecording& FakeUnit::recording () const
{
    return renderSide->recording;
}

void FakeUnit::clearRecording ()
{
    renderSide->recording.clear ();
}

const std::vector<float>& FakeUnit::pullStorage (size_t buffer) const
{
    // Throws std::out_of_range for a buffer that is not configured, or before the first
    // allocation.
    return renderSide->pullStorage.at (buffer);
}

PropertyList FakeUnit::fullState () const
{
    if (configuration.throwFromFullState)
        throw std::runtime_error ("fullState of a careless unit");
    std::lock_guard<std::mutex> lock (mutex);
    return state;
}

void FakeUnit::setFullState (const PropertyList& newState)
{
    if (configuration.refuseFullState)
        throw std::invalid_argument (kRefusedStateText);
    std::lock_guard<std::mutex> lock (mutex);
    state = newState;
    ++stateSets;
}

int FakeUnit::fullStateSetCount () const
{
    std::lock_guard<std::mutex> lock (mutex);
    return stateSets;
}

void FakeUnit::requestViewControllerWithCompletionHandler (AUViewControllerCompletionHandler handler)
{
    if (configuration.viewRequestDelay.count () > 0)
        std::this_thread::sleep_for (configuration.viewRequestDelay);
    // Read once, after the delay: a change made during the wait counts, and a later one cannot
    // split this request between two answers.
    const ViewAnswer answer = viewAnswer.load ();
    StrongRef<NSViewController> controller;
    if (deliversController (answer))
    {
        const CGSize size = configuration.preferredContentSize;
        StrongRef<NSView> view = answer == ViewAnswer::ControllerWithoutView
                                     ? nullptr
                                     : NSView::initWithFrame (CGRectMake (0, 0, size.width, size.height));
        controller = NSViewController::initWithView (std::move (view), size);
    }
    {
        // Noted before any handler runs, so a handler already finds this request in the counts.
        // The scope ends the lock first, because a handler that asks the unit for them would
        // otherwise deadlock.
        std::lock_guard<std::mutex> lock (mutex);
        ++viewRequests;
        if (controller)
            controllers.push_back (controller);
    }
    switch (answer)
    {
        case ViewAnswer::AtOnce:
        case ViewAnswer::NoController:
        case ViewAnswer::ControllerWithoutView: handler (controller.get ()); break;
        case ViewAnswer::Twice:
            handler (controller.get ());
            handler (controller.get ());
            break;
        case ViewAnswer::LaterThroughMainQueue:
            dispatch_async (dispatch_get_main_queue (), [handler, controller] () { handler (controller.get ()); });
            break;
        case ViewAnswer::OnOtherThread:
        {
            std::lock_guard<std::mutex> lock (mutex);
            // The thread holds the handler and the controller, never the
            // unit, so the unit's destructor can always join it.
            viewThreads.emplace_back ([handler, controller] () { handler (controller.get ()); });
            break;
        }
        case ViewAnswer::Never:
        {
            std::lock_guard<std::mutex> lock (mutex);
            keptAnswers.push_back ({std::move (handler), controller});
            break;
        }
    }
}

int FakeUnit::viewRequestCount () const
{
    std::lock_guard<std::mutex> lock (mutex);
    return viewRequests;
}

std::vector<StrongRef<NSViewController>> FakeUnit::deliveredControllers () const
{
    std::lock_guard<std::mutex> lock (mutex);
    return controllers;
}

std::vector<FakeUnit::KeptAnswer> FakeUnit::takeKeptAnswers ()
{
    std::lock_guard<std::mutex> lock (mutex);
    return std::exchange (keptAnswers, {});
}

void FakeUnit::answerKeptViewHandlers ()
{
    // The answers have left the list and the lock is free, so a handler may call back into the
    // unit.
    for (const KeptAnswer& kept : takeKeptAnswers ())
        kept.handler (kept.controller.get ());
}

void FakeUnit::dropKeptViewHandlers ()
{
    takeKeptAnswers (); // released here, outside the lock
}

void FakeUnit::joinViewThreads ()
{
    std::vector<std::thread> threads;
    {
        // Taken out under the lock but joined without it, since a handler still running may need
        // the mutex to finish.
        std::lock_guard<std::mutex> lock (mutex);
        threads.swap (viewThreads);
    }
    for (std::thread& thread : threads)
    {
        // A view handler that ends the unit's life brings its own thread here, and a thread cannot
        // join itself.
        if (thread.get_id () == std::this_thread::get_id ())
            thread.detach ();
        else
            thread.join ();
    }
}

void FakeUnit::reportFromOwnThread (AUParameterAddress address, AUValue value)
{
    StrongRef<AUParameterTree> tree = parameterTree ();
    std::thread unitThread ([tree, address, value] () {
        if (AUParameter* parameter = tree ? tree->parameterWithAddress (address) : nullptr)
            parameter->setValue (value);
    });
    // Waiting makes the call synchronous: the value is set on another thread, but before this
    // returns. The report is counted even when the address matches no parameter.
    unitThread.join ();
    ++reports;
}

void FakeUnit::startReporting (AUParameterAddress address)
{
    // Assigning over a thread that is still joinable would terminate the program. An earlier
    // reporter stops even if the new address is unknown.
    stopReporting ();
    StrongRef<AUParameterTree> tree = parameterTree ();
    AUParameter* parameter = tree ? tree->parameterWithAddress (address) : nullptr;
    if (!parameter)
        return;
    // Set before the thread starts, or its loop could find false and end at once.
    reporting = true;
    // The captured tree keeps the raw parameter pointer valid; the unit is captured only as a bare
    // pointer, so stopReporting must come before it goes.
    reporter = std::thread ([this, tree, parameter] () {
        const AUValue low = parameter->minValue ();
        const AUValue step = (parameter->maxValue () - low) / 64.f;
        for (uint64_t i = 0; reporting.load (); ++i)
        {
            // A sawtooth of 64 values that stops short of the maximum: a range of 0 to 1 gives 0,
            // 1/64 and so on up to 63/64, then 0 again.
            parameter->setValue (low + step * AUValue (i % 64));
            ++reports;
            std::this_thread::sleep_for (kReportInterval);
        }
    });
}

void FakeUnit::stopReporting ()
{
    // Cleared before joining, or the loop would not end. Without a reporter, nothing more happens.
    reporting = false;
    if (reporter.joinable ())
        reporter.join ();
}

} // namespace Pelmora::FakeUnits
