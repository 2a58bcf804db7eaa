/*
 * Sets up an audio unit, feeds it timed events, renders it and collects the parameter changes it
 * reports. Construction sets the format and frame limit, allocates, and then takes the blocks that
 * the later calls go through. Events and rendering share one time stamp: an event lands at the
 * stamp plus its offset and each render moves the stamp on, so events must be scheduled before the
 * block they belong to. Observed changes are appended under a mutex, which also serves the waiting
 * side.
 */
#include "unittestsupport.h"

#include "unit/componentinfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>

namespace Pelmora::reference::test {

using namespace platform;

namespace {

// The channel, 0 to 15, is added to the low four bits: note on for channel 2 is 0x92. Channel 16
// would turn a note off into 0x90, a note on.
constexpr uint8_t kNoteOnStatus = 0x90;
constexpr uint8_t kNoteOffStatus = 0x80;
constexpr uint8_t kMidiCable = 0;

// These tests look the unit up as a host that knows nothing of the stand-in
// does: without the registry's settings, so the build tree's unit folder is
// where it is found. Cleared before any test runs.
const bool kRegistrySettingsCleared = [] {
    unsetenv ("PELMORA_AUDIOUNIT_PATH");
    unsetenv ("PELMORA_AUDIOUNIT_DEFAULT_PATHS");
    return true;
}();

} // namespace

StrongRef<AUAudioUnit> instantiateReferenceUnit ()
{
    // False until the initializer above has run, so a lookup from another file's static
    // initializer, made before the variables are cleared, is caught here.
    EXPECT_TRUE (kRegistrySettingsCleared);
    StrongRef<NSError> error;
    StrongRef<AUAudioUnit> unit = AUAudioUnit::initWithComponentDescription (
        kReferenceComponent, kAudioComponentInstantiation_LoadInProcess, &error);
    EXPECT_TRUE (unit) << (error ? error->localizedDescription ()->UTF8String () : "no unit and no error");
    return unit;
}

std::string identifierOf (const ParameterDescriptor& descriptor)
{
    return std::string (descriptor.identifier.c_str (), descriptor.identifier.size ());
}

AUParameter& parameterAt (AUAudioUnit& unit, AUParameterAddress address)
{
    AUParameter* parameter = unit.parameterTree ()->parameterWithAddress (address);
    if (!parameter)
        throw std::runtime_error ("no parameter at " + std::to_string (address));
    return *parameter;
}

//------------------------------------------------------------------------
RenderingUnit::RenderingUnit (AVAudioChannelCount channels, double sampleRate, uint32_t maxFrames)
: audioUnit (instantiateReferenceUnit ())
{
    if (!audioUnit)
        throw std::runtime_error ("the reference unit was not found");
    const auto format = AVAudioFormat::initStandardFormatWithSampleRate (sampleRate, channels);
    StrongRef<NSError> error;
    // Format and frame limit come before the allocation, which sizes the unit's resources by them.
    if (!audioUnit->outputBusses ()->objectAtIndexedSubscript (0)->setFormat (format.get (), &error))
        throw std::runtime_error ("the output bus refused the format");
    audioUnit->setMaximumFramesToRender (maxFrames);
    if (!audioUnit->allocateRenderResourcesAndReturnError (&error))
        throw std::runtime_error ("allocation failed");
    renderBlock = audioUnit->renderBlock ();
    parameterBlock = audioUnit->scheduleParameterBlock ();
    midiBlock = audioUnit->scheduleMIDIEventBlock ();
    timeStamp.mFlags = kAudioTimeStampSampleTimeValid;
}

// Runs only for a fully constructed object, so a constructor that threw leaves nothing to
// deallocate here.
RenderingUnit::~RenderingUnit ()
{
    audioUnit->deallocateRenderResources ();
}

void RenderingUnit::midi (uint32_t offset, std::initializer_list<uint8_t> bytes)
{
    // The stamp is the first frame of the next block: after 512 rendered frames, offset 10 means
    // sample 522.
    const auto time = static_cast<AUEventSampleTime> (timeStamp.mSampleTime) + offset;
    midiBlock (time, kMidiCable, static_cast<NSInteger> (bytes.size ()), bytes.begin ());
}

void RenderingUnit::noteOn (int channel, int note, int velocity, uint32_t offset)
{
    midi (offset, {uint8_t (kNoteOnStatus + channel), uint8_t (note), uint8_t (velocity)});
}

void RenderingUnit::noteOff (int channel, int note, uint32_t offset)
{
    midi (offset, {uint8_t (kNoteOffStatus + channel), uint8_t (note), 0});
}

void RenderingUnit::scheduleParameter (uint32_t offset, AUParameterAddress address, float value)
{
    const auto time = static_cast<AUEventSampleTime> (timeStamp.mSampleTime) + offset;
    // The zero is the ramp duration: the value jumps at its frame.
    parameterBlock (time, 0, address, value);
}

void RenderingUnit::setValue (AUParameterAddress address, float value)
{
    // With no originator token, no observer is left out of the notification.
    parameterAt (*audioUnit, address).setValue (value, nullptr);
}

StereoBuffer RenderingUnit::render (int frames, uint32_t blockSize)
{
    StereoBuffer out;
    out.left.assign (static_cast<size_t> (frames), 0.f);
    out.right.assign (static_cast<size_t> (frames), 0.f);
    BufferList buffers (2);
    for (int done = 0; done < frames;)
    {
        // The last block takes the remainder: 1000 frames in blocks of 512 give 512, then 488. A
        // blockSize of zero would never advance.
        const uint32_t block = std::min<uint32_t> (blockSize, static_cast<uint32_t> (frames - done));
        for (uint32_t c = 0; c < 2; ++c)
        {
            buffers[c].mNumberChannels = 1;
            buffers[c].mDataByteSize = block * sizeof (float);
        }
        buffers[0].mData = out.left.data () + done;
        buffers[1].mData = out.right.data () + done;
        EXPECT_EQ (renderInto (buffers.get (), block), noErr);
        done += static_cast<int> (block);
    }
    return out;
}

AUAudioUnitStatus RenderingUnit::renderInto (AudioBufferList* buffers, uint32_t frames)
{
    AudioUnitRenderActionFlags flags = 0;
    const AUAudioUnitStatus status = renderBlock (&flags, &timeStamp, frames, 0, buffers, nullptr);
    // Moves on even when the block failed, so later events stay in step with the frames asked for.
    timeStamp.mSampleTime += frames;
    return status;
}

//------------------------------------------------------------------------
BufferList::BufferList (uint32_t bufferCount)
: storage ((offsetof (AudioBufferList, mBuffers) + sizeof (AudioBuffer) * std::max (bufferCount, 1u) +
            sizeof (uint64_t) - 1) /
               sizeof (uint64_t),
           0)
{
    // Storage is in 64-bit words to align the pointers inside, rounded up: with an 8-byte header
    // and 16-byte buffers, two buffers need 40 bytes, or 5 words. It starts zeroed, so each mData
    // is null until set.
    get ()->mNumberBuffers = bufferCount;
}

//------------------------------------------------------------------------
ObserverRecording::ObserverRecording (AUAudioUnit& unit) : tree (unit.parameterTree ())
{
    observerToken = tree->tokenByAddingParameterObserver ([this] (AUParameterAddress address, AUValue value) {
        {
            std::lock_guard<std::mutex> lock (mutex);
            recorded.push_back ({address, value, std::this_thread::get_id ()});
        }
        // Notified after the lock is released, so a woken waiter can take it at once.
        changed.notify_all ();
    });
}

ObserverRecording::~ObserverRecording ()
{
    // Done in the body, while the mutex and the list the observer uses still exist.
    tree->removeParameterObserver (observerToken);
}

std::vector<ReportedChange> ObserverRecording::changes () const
{
    std::lock_guard<std::mutex> lock (mutex);
    return recorded;
}

bool ObserverRecording::waitFor (const std::function<bool (const std::vector<ReportedChange>&)>& condition) const
{
    std::unique_lock<std::mutex> lock (mutex);
    // The condition runs with the mutex held, so it must use the list it is given: calling changes
    // () from it would lock the same mutex again.
    return changed.wait_for (lock, std::chrono::duration<double> (kWaitSeconds), [&] { return condition (recorded); });
}

// The result points into the caller's vector, so keep that vector alive; a temporary from changes
// () would leave it dangling.
const ReportedChange* lastChangeOf (const std::vector<ReportedChange>& changes, AUParameterAddress address)
{
    for (auto change = changes.rbegin (); change != changes.rend (); ++change)
        if (change->address == address)
            return &*change;
    return nullptr;
}

int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    const size_t common = std::min (a.size (), b.size ());
    for (size_t i = 0; i < common; ++i)
        if (a[i] != b[i])
            return static_cast<int> (i);
    // When one signal is the start of the other, they differ where the shorter ends: lengths 3 and
    // 5 give 3.
    return a.size () == b.size () ? -1 : static_cast<int> (common);
}

} // namespace Pelmora::reference::test
