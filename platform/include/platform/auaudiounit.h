// AudioToolbox's AUAudioUnit: the audio unit an instrument publishes, as a
// host sees it (instantiation, buses, render resources, the render and
// scheduling blocks, full state, view controller), plus the hooks a unit
// implementation overrides (internalRenderBlock and friends).
//
// Rendering follows the platform's contract: renderBlock refuses to render
// before render resources are allocated or for more frames than
// maximumFramesToRender, gathers the events scheduled through
// scheduleParameterBlock and scheduleMIDIEventBlock that fall into the block
// and hands them, in time order, to the unit's internalRenderBlock. None of
// the three blocks allocates or locks when called.
#pragma once

#include "platform/auparametertree.h"
#include "platform/avaudioformat.h"
#include "platform/block.h"
#include "platform/coreaudiotypes.h"
#include "platform/foundation.h"
#include "platform/propertylist.h"

#include <memory>
#include <vector>

namespace platform {

class NSViewController;
class AUAudioUnit;

// Events handed to internalRenderBlock, linked in time order.
enum AURenderEventType : uint8_t
{
    AURenderEventParameter = 1,
    AURenderEventParameterRamp = 2,
    AURenderEventMIDI = 8,
    AURenderEventMIDISysEx = 9,
};

// An event time with these high bits set is relative to the start of the
// next render call (the low bits are the frame offset).
constexpr AUEventSampleTime AUEventSampleTimeImmediate = AUEventSampleTime (0xffffffff00000000ull);

union AURenderEvent;

struct AURenderEventHeader
{
    AURenderEvent* next;
    AUEventSampleTime eventSampleTime; // absolute, on the render timeline
    AURenderEventType eventType;
    uint8_t reserved;
};

struct AUParameterEvent
{
    AURenderEvent* next;
    AUEventSampleTime eventSampleTime;
    AURenderEventType eventType;
    uint8_t reserved[3];
    AUAudioFrameCount rampDurationSampleFrames;
    AUParameterAddress parameterAddress;
    AUValue value;
};

struct AUMIDIEvent
{
    AURenderEvent* next;
    AUEventSampleTime eventSampleTime;
    AURenderEventType eventType;
    uint8_t reserved;
    uint16_t length;
    uint8_t cable;
    uint8_t data[3];
};

union AURenderEvent
{
    AURenderEventHeader head;
    AUParameterEvent parameter;
    AUMIDIEvent MIDI;
};

using AURenderPullInputBlock = StackBlock<AUAudioUnitStatus (
    AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
    AUAudioFrameCount frameCount, NSInteger inputBusNumber, AudioBufferList* inputData)>;

using AURenderBlock = Block<AUAudioUnitStatus (
    AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
    AUAudioFrameCount frameCount, NSInteger outputBusNumber, AudioBufferList* outputData,
    AURenderPullInputBlock pullInputBlock)>;

using AUInternalRenderBlock = Block<AUAudioUnitStatus (
    AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
    AUAudioFrameCount frameCount, NSInteger outputBusNumber, AudioBufferList* outputData,
    const AURenderEvent* realtimeEventListHead, AURenderPullInputBlock pullInputBlock)>;

using AUScheduleParameterBlock = Block<void (AUEventSampleTime eventSampleTime,
                                             AUAudioFrameCount rampDurationSampleFrames,
                                             AUParameterAddress parameterAddress, AUValue value)>;

using AUScheduleMIDIEventBlock = Block<void (AUEventSampleTime eventSampleTime, uint8_t cable,
                                             NSInteger length, const uint8_t* midiBytes)>;

using AUViewControllerCompletionHandler = Block<void (NSViewController* viewController)>;

// One input or output bus of a unit, with its format.
class AUAudioUnitBus : public Object
{
public:
    static StrongRef<AUAudioUnitBus> initWithFormat (const AVAudioFormat* format,
                                                     StrongRef<NSError>* outError);

    StrongRef<AVAudioFormat> format () const { return busFormat; }
    // Takes the format when the bus supports it (standard layout, channel
    // count within the supported range, no change while render resources
    // are allocated); otherwise false with an error.
    bool setFormat (const AVAudioFormat* format, StrongRef<NSError>* outError);

    void setSupportedChannelCounts (AVAudioChannelCount minimum, AVAudioChannelCount maximum);

private:
    friend class AUAudioUnit;
    explicit AUAudioUnitBus (StrongRef<AVAudioFormat> format) : busFormat (std::move (format)) {}
    StrongRef<AVAudioFormat> busFormat;
    AVAudioChannelCount minChannels {1};
    AVAudioChannelCount maxChannels {8};
    const AUAudioUnit* owner {nullptr};
};

class AUAudioUnitBusArray : public Object
{
public:
    static StrongRef<AUAudioUnitBusArray> initWithAudioUnit (AUAudioUnit* owner,
                                                             std::vector<StrongRef<AUAudioUnitBus>> busses);
    NSUInteger count () const noexcept { return busses.size (); }
    AUAudioUnitBus* objectAtIndexedSubscript (NSUInteger index) const;

private:
    explicit AUAudioUnitBusArray (std::vector<StrongRef<AUAudioUnitBus>> b) : busses (std::move (b)) {}
    std::vector<StrongRef<AUAudioUnitBus>> busses;
};

class AUAudioUnit : public Object
{
public:
    // Instantiates the unit registered for the description through the
    // component registry. Returns the unit, or null with an error (or with
    // neither, when the unit's factory gave neither).
    static StrongRef<AUAudioUnit> initWithComponentDescription (const AudioComponentDescription& description,
                                                                uint32_t options,
                                                                StrongRef<NSError>* outError);

    const AudioComponentDescription& componentDescription () const noexcept { return description; }
    // major << 16 | minor << 8 | revision
    virtual uint32_t componentVersion () const { return 0; }
    virtual StrongRef<AUParameterTree> parameterTree () const { return tree; }

    virtual StrongRef<AUAudioUnitBusArray> inputBusses () const { return inputs; }
    virtual StrongRef<AUAudioUnitBusArray> outputBusses () const { return outputs; }

    AUAudioFrameCount maximumFramesToRender () const noexcept { return maxFrames; }
    void setMaximumFramesToRender (AUAudioFrameCount frames);

    bool renderResourcesAllocated () const noexcept { return allocated; }
    // Subclasses that override call the base first and fail when it does.
    virtual bool allocateRenderResourcesAndReturnError (StrongRef<NSError>* outError);
    virtual void deallocateRenderResources ();

    // Valid while render resources are allocated; calling them after
    // deallocation (or after the unit is gone) does no harm: rendering then
    // answers kAudioUnitErr_Uninitialized and scheduled events are dropped.
    AURenderBlock renderBlock ();
    AUScheduleParameterBlock scheduleParameterBlock ();
    // Null for units that take no MIDI.
    AUScheduleMIDIEventBlock scheduleMIDIEventBlock ();

    // The unit's complete state as a dictionary (or null), and its restore.
    virtual PropertyList fullState () const;
    virtual void setFullState (const PropertyList& state);

    // Calls the handler exactly once, with the unit's view controller or
    // null when it has no view of its own. Default: null, at once.
    virtual void requestViewControllerWithCompletionHandler (AUViewControllerCompletionHandler handler);

    ~AUAudioUnit () override;

protected:
    explicit AUAudioUnit (const AudioComponentDescription& description);

    // What a unit implementation provides.
    virtual AUInternalRenderBlock internalRenderBlock () = 0;
    virtual bool providesMIDIInput () const { return description.componentType == fourCharCode ("aumu"); }

    void setParameterTree (StrongRef<AUParameterTree> parameterTree) { tree = std::move (parameterTree); }
    void setBusses (std::vector<StrongRef<AUAudioUnitBus>> inputBusses,
                    std::vector<StrongRef<AUAudioUnitBus>> outputBusses);

private:
    struct RenderCore;

    AudioComponentDescription description;
    StrongRef<AUParameterTree> tree;
    StrongRef<AUAudioUnitBusArray> inputs;
    StrongRef<AUAudioUnitBusArray> outputs;
    AUAudioFrameCount maxFrames {512};
    bool allocated {false};
    std::shared_ptr<RenderCore> renderCore;
};

} // namespace platform
