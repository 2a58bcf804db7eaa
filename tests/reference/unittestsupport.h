// Helpers the reference unit's tests share: the unit instantiated through
// the component registry as a host does, driven through its blocks with
// MIDI and parameter events placed on its timeline, and the parameter
// changes its tree reports to an observer.
#pragma once

#include "enginetestsupport.h"

#include "platform/auaudiounit.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Pelmora::reference::test {

constexpr uint32_t kUnitBlockSize = 512;
constexpr double kWaitSeconds = 10.0;

// The reference unit, found through the registry; fails the test (and gives
// null) when it is not found.
platform::StrongRef<platform::AUAudioUnit> instantiateReferenceUnit ();

// A parameter's identifier in the engine's table.
std::string identifierOf (const ParameterDescriptor& descriptor);

platform::AUParameter& parameterAt (platform::AUAudioUnit& unit, platform::AUParameterAddress address);

// A unit with render resources allocated, rendered block by block. Events
// are placed relative to the next block's first frame.
class RenderingUnit
{
public:
    explicit RenderingUnit (platform::AVAudioChannelCount channels = 2, double sampleRate = kTestSampleRate,
                            uint32_t maxFrames = kUnitBlockSize);
    ~RenderingUnit ();

    platform::AUAudioUnit& unit () const { return *audioUnit; }
    double sampleTime () const { return timeStamp.mSampleTime; }

    void midi (uint32_t offset, std::initializer_list<uint8_t> bytes);
    void noteOn (int channel, int note, int velocity = 100, uint32_t offset = 0);
    void noteOff (int channel, int note, uint32_t offset = 0);
    void scheduleParameter (uint32_t offset, platform::AUParameterAddress address, float value);
    // Sets a value through the tree, as a host's immediate path does.
    void setValue (platform::AUParameterAddress address, float value);

    // Renders frames samples in blocks of at most blockSize into stereo buffers.
    StereoBuffer render (int frames, uint32_t blockSize = kUnitBlockSize);
    // One block into the caller's buffer list; advances the time by frames.
    platform::AUAudioUnitStatus renderInto (platform::AudioBufferList* buffers, uint32_t frames);

private:
    platform::StrongRef<platform::AUAudioUnit> audioUnit;
    platform::AURenderBlock renderBlock;
    platform::AUScheduleParameterBlock parameterBlock;
    platform::AUScheduleMIDIEventBlock midiBlock;
    platform::AudioTimeStamp timeStamp {};
};

// A buffer list with room for a number of buffers (AudioBufferList is
// declared with one).
class BufferList
{
public:
    explicit BufferList (uint32_t bufferCount);
    platform::AudioBufferList* get () { return reinterpret_cast<platform::AudioBufferList*> (storage.data ()); }
    platform::AudioBuffer& operator[] (uint32_t index) { return get ()->mBuffers[index]; }

private:
    std::vector<uint64_t> storage;
};

struct ReportedChange
{
    platform::AUParameterAddress address;
    platform::AUValue value;
    std::thread::id thread;
};

// Records what a unit's tree tells its observers, from any thread.
class ObserverRecording
{
public:
    explicit ObserverRecording (platform::AUAudioUnit& unit);
    ~ObserverRecording ();

    platform::AUParameterObserverToken token () const { return observerToken; }
    std::vector<ReportedChange> changes () const;
    // Waits until the recorded changes satisfy the condition; returns whether
    // they did within kWaitSeconds.
    bool waitFor (const std::function<bool (const std::vector<ReportedChange>&)>& condition) const;

private:
    platform::StrongRef<platform::AUParameterTree> tree;
    platform::AUParameterObserverToken observerToken {nullptr};
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<ReportedChange> recorded;
};

// The last change reported for an address, or null.
const ReportedChange* lastChangeOf (const std::vector<ReportedChange>& changes, platform::AUParameterAddress address);

// The first frame at which the two signals differ, or -1.
int firstDifference (const std::vector<float>& a, const std::vector<float>& b);

} // namespace Pelmora::reference::test
