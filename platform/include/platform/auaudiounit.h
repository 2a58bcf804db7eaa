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
//
// Compared with the real calls the plug-in makes:
// - initWithComponentDescription:options:error: reproduces the three
//   outcomes (a unit; nil with an error; nil without one, from a unit
//   factory that gives neither) and runs the unit's own initialisation on
//   the calling thread. Knowingly different: only in-process loading exists
//   (the options are not examined), and units come from the registry of
//   audiocomponent.h rather than from app extensions.
// - componentVersion, parameterTree, inputBusses and outputBusses answer
//   what the unit implementation gives, as the real properties do.
// - allocateRenderResourcesAndReturnError:, deallocateRenderResources and
//   maximumFramesToRender keep the real rules: formats are fixed while
//   resources are allocated, and rendering before allocation or beyond the
//   maximum fails with kAudioUnitErr_Uninitialized or
//   kAudioUnitErr_TooManyFramesToProcess.
// - renderBlock, scheduleParameterBlock and scheduleMIDIEventBlock are
//   real-time safe as the real ones are. Knowingly different: the blocks
//   stay harmless after deallocation or after the unit is gone, where the
//   real ones must not be called; and the two scheduling blocks answer
//   whether the event was queued, where the real ones answer nothing.
// - fullState and setFullState: reproduce the real property (a dictionary
//   or nil). A unit refuses a state it cannot take by raising, as a unit
//   raises an exception on the platform: here setFullState throws, and the
//   unit keeps its state. Knowingly different: the default implementation
//   keeps no state of its own.
// - requestViewControllerWithCompletionHandler: calls the handler once, on
//   whatever thread the unit chooses, as the real call does.
#pragma once

#include "platform/auparametertree.h"
#include "platform/avaudioformat.h"
#include "platform/block.h"
#include "platform/coreaudiotypes.h"
#include "platform/foundation.h"
#include "platform/propertylist.h"

#include <memory>
#include <vector>

namespace Pelmora::platform {

class NSViewController;
class AUAudioUnit;

namespace internal {
// The render state a unit shares with its blocks and buses (defined in the
// library's sources): it outlives the unit while a block or bus holds it.
class RenderCore;
} // namespace internal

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

using AURenderPullInputBlock =
    StackBlock<AUAudioUnitStatus (AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                                  AUAudioFrameCount frameCount, NSInteger inputBusNumber, AudioBufferList* inputData)>;

using AURenderBlock =
    Block<AUAudioUnitStatus (AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                             AUAudioFrameCount frameCount, NSInteger outputBusNumber, AudioBufferList* outputData,
                             AURenderPullInputBlock pullInputBlock)>;

using AUInternalRenderBlock =
    Block<AUAudioUnitStatus (AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                             AUAudioFrameCount frameCount, NSInteger outputBusNumber, AudioBufferList* outputData,
                             const AURenderEvent* realtimeEventListHead, AURenderPullInputBlock pullInputBlock)>;

// The scheduling blocks answer false when the event was not queued (see
// scheduleParameterBlock).
using AUScheduleParameterBlock =
    Block<bool (AUEventSampleTime eventSampleTime, AUAudioFrameCount rampDurationSampleFrames,
                AUParameterAddress parameterAddress, AUValue value)>;

using AUScheduleMIDIEventBlock =
    Block<bool (AUEventSampleTime eventSampleTime, uint8_t cable, NSInteger length, const uint8_t* midiBytes)>;

using AUViewControllerCompletionHandler = Block<void (NSViewController* viewController)>;

// One input or output bus of a unit, with its format.
class AUAudioUnitBus : public Object
{
public:
    static StrongRef<AUAudioUnitBus> initWithFormat (const AVAudioFormat* format, StrongRef<NSError>* outError);

    StrongRef<AVAudioFormat> format () const { return busFormat; }
    // Takes the format when the bus supports it (standard layout, channel
    // count within the supported range, no change while render resources
    // are allocated); otherwise false with an error.
    bool setFormat (const AVAudioFormat* format, StrongRef<NSError>* outError);

    void setSupportedChannelCounts (AVAudioChannelCount minimum, AVAudioChannelCount maximum);

private:
    friend class AUAudioUnit;
    friend class AUAudioUnitBusArray;
    explicit AUAudioUnitBus (StrongRef<AVAudioFormat> format) : busFormat (std::move (format)) {}
    StrongRef<AVAudioFormat> busFormat;
    AVAudioChannelCount minChannels {1};
    AVAudioChannelCount maxChannels {8};
    // The owning unit's render state, held weakly so that a bus that
    // outlives its unit never reaches a destroyed object.
    std::weak_ptr<const internal::RenderCore> ownerCore;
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
                                                                uint32_t options, StrongRef<NSError>* outError);

    const AudioComponentDescription& componentDescription () const noexcept { return ownDescription; }
    // major << 16 | minor << 8 | revision
    virtual uint32_t componentVersion () const { return 0; }
    virtual StrongRef<AUParameterTree> parameterTree () const { return ownParameterTree; }

    virtual StrongRef<AUAudioUnitBusArray> inputBusses () const { return inputBusArray; }
    virtual StrongRef<AUAudioUnitBusArray> outputBusses () const { return outputBusArray; }

    AUAudioFrameCount maximumFramesToRender () const noexcept { return maxFrames; }
    void setMaximumFramesToRender (AUAudioFrameCount frames);

    bool renderResourcesAllocated () const noexcept;
    // Subclasses that override call the base first and fail when it does
    // (and deallocate again when their own part fails afterwards). The base
    // needs a format on every output bus and an internalRenderBlock, which
    // it fetches here once and keeps until deallocation.
    virtual bool allocateRenderResourcesAndReturnError (StrongRef<NSError>* outError);
    virtual void deallocateRenderResources ();

    // Valid while render resources are allocated; calling them after
    // deallocation (or after the unit is gone) does no harm: rendering then
    // answers kAudioUnitErr_Uninitialized and scheduled events are dropped.
    //
    // Scheduled event times: a time inside the rendered block is placed
    // there; AUEventSampleTimeImmediate plus a frame offset below 4096 is
    // that offset from the start of the next block (a larger offset is not
    // immediate, but a late time); an earlier time that is below the
    // block's frame count is a frame offset into the coming block (hosts
    // that count from the block start); any other earlier time is late and
    // goes to frame 0; later times wait for their block. Events with equal
    // places keep the order they were scheduled in. The scheduling blocks
    // are called on the render thread between renders; when the fixed-size
    // queue is full, or a MIDI message is longer than 3 bytes, or resources
    // are not allocated, the event is dropped and the block answers false.
    AURenderBlock renderBlock ();
    AUScheduleParameterBlock scheduleParameterBlock ();
    // Null for units that take no MIDI.
    AUScheduleMIDIEventBlock scheduleMIDIEventBlock ();

    // The unit's complete state as a dictionary (or null), and its restore,
    // which throws when the unit refuses the state.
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
    virtual bool providesMIDIInput () const { return ownDescription.componentType == fourCharCode ("aumu"); }

    void setParameterTree (StrongRef<AUParameterTree> parameterTree) { ownParameterTree = std::move (parameterTree); }
    void setBusses (std::vector<StrongRef<AUAudioUnitBus>> inputBusses,
                    std::vector<StrongRef<AUAudioUnitBus>> outputBusses);

private:
    friend class AUAudioUnitBusArray;

    // Named apart from what a subclass calls its own values.
    AudioComponentDescription ownDescription;
    StrongRef<AUParameterTree> ownParameterTree;
    StrongRef<AUAudioUnitBusArray> inputBusArray;
    StrongRef<AUAudioUnitBusArray> outputBusArray;
    AUAudioFrameCount maxFrames {512};
    std::shared_ptr<internal::RenderCore> renderCore;
};

} // namespace Pelmora::platform
