// AudioToolbox's parameter tree: groups and parameters, observers and the
// implementor's hooks.
//
// A parameter's setValue stores the value, hands it to the implementor's
// value observer (the unit's DSP side) and then notifies every registered
// observer on the calling thread, except the one whose token was given as
// originator. Once removeParameterObserver returns, that observer is not
// called again and no call of it is still running. (An observer that adds or
// removes observers of its own tree from inside its call is not kept
// waiting: a removal then takes effect for every call that has not begun,
// an addition when the notification on that thread is over.)
//
// A tree points its nodes back at itself when it is made and unlinks them
// when it is destroyed; a parameter used after its tree is gone only
// stores its value.
//
// Compared with the real calls the plug-in makes: allParameters,
// parameterWithAddress:, tokenByAddingParameterObserver:,
// removeParameterObserver: and setValue:originator: reproduce the real
// behaviour above, including that the originator's own observer is not
// called back. Knowingly different: observers are called synchronously on
// the thread that sets the value (the real tree may defer and coalesce
// notifications onto its own queue, so callers must accept either), and
// value strings, flags and units beyond what the plug-in reads are not
// modelled.
#pragma once

#include "platform/block.h"
#include "platform/coreaudiotypes.h"
#include "platform/foundation.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Pelmora::platform {

class AUParameter;
class AUParameterTree;

using AUParameterObserverToken = void*;
using AUParameterObserver = Block<void (AUParameterAddress, AUValue)>;
using AUImplementorValueObserver = Block<void (AUParameter*, AUValue)>;
using AUImplementorValueProvider = Block<AUValue (AUParameter*)>;

enum AudioUnitParameterUnit : uint32_t
{
    kAudioUnitParameterUnit_Generic = 0,
    kAudioUnitParameterUnit_Indexed = 1,
    kAudioUnitParameterUnit_Boolean = 2,
    kAudioUnitParameterUnit_Percent = 3,
    kAudioUnitParameterUnit_Seconds = 4,
    kAudioUnitParameterUnit_SampleFrames = 5,
    kAudioUnitParameterUnit_Hertz = 8,
    kAudioUnitParameterUnit_Cents = 9,
    kAudioUnitParameterUnit_RelativeSemiTones = 10,
    kAudioUnitParameterUnit_MIDIController = 12,
    kAudioUnitParameterUnit_Decibels = 13,
    kAudioUnitParameterUnit_Degrees = 15,
    kAudioUnitParameterUnit_Meters = 19,
    kAudioUnitParameterUnit_AbsoluteCents = 20,
    kAudioUnitParameterUnit_Octaves = 21,
    kAudioUnitParameterUnit_BPM = 22,
    kAudioUnitParameterUnit_Beats = 23,
    kAudioUnitParameterUnit_Milliseconds = 24,
    kAudioUnitParameterUnit_CustomUnit = 26,
};

using AudioUnitParameterOptions = uint32_t;
// A view should show the value on a logarithmic scale.
constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_DisplayLogarithmic = 1u << 22;
constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsReadable = 1u << 30;
constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsWritable = 1u << 31;

// A node of the tree: a group or a parameter.
class AUParameterNode : public Object
{
public:
    StrongRef<NSString> identifier () const { return identifierText; }
    StrongRef<NSString> displayName () const { return displayNameText; }

protected:
    AUParameterNode (StrongRef<NSString> identifier, StrongRef<NSString> displayName)
    : identifierText (std::move (identifier)), displayNameText (std::move (displayName))
    {
    }
    // The tree this node was placed in, while that tree exists.
    AUParameterTree* owningTree () const noexcept { return tree; }

private:
    friend class AUParameterTree;
    StrongRef<NSString> identifierText;
    StrongRef<NSString> displayNameText;
    AUParameterTree* tree {nullptr}; // set when the node is placed in a tree
};

class AUParameter : public AUParameterNode
{
public:
    AUParameterAddress address () const noexcept { return parameterAddress; }
    AUValue minValue () const noexcept { return minimum; }
    AUValue maxValue () const noexcept { return maximum; }
    AudioUnitParameterUnit unit () const noexcept { return parameterUnit; }
    StrongRef<NSString> unitName () const { return unitNameText; }
    AudioUnitParameterOptions flags () const noexcept { return options; }
    // The names of an indexed parameter's values, one NSString for each
    // value from minValue on; nil when the parameter has none.
    StrongRef<NSArray> valueStrings () const { return valueStringList; }

    // The current value (the implementor's value provider's when set).
    AUValue value () const;
    // Sets the value and notifies the tree's observers but the originator.
    void setValue (AUValue value, AUParameterObserverToken originator = nullptr);

private:
    friend class AUParameterTree;
    AUParameter (StrongRef<NSString> identifier, StrongRef<NSString> name, AUParameterAddress address, AUValue min,
                 AUValue max, AudioUnitParameterUnit unit, StrongRef<NSString> unitName,
                 AudioUnitParameterOptions flags, AUValue initialValue, StrongRef<NSArray> valueStrings);

    AUParameterAddress parameterAddress;
    AUValue minimum;
    AUValue maximum;
    AudioUnitParameterUnit parameterUnit;
    StrongRef<NSString> unitNameText;
    AudioUnitParameterOptions options;
    StrongRef<NSArray> valueStringList;
    std::atomic<AUValue> storedValue;
};

class AUParameterGroup : public AUParameterNode
{
public:
    const std::vector<StrongRef<AUParameterNode>>& children () const noexcept { return childNodes; }
    // Every parameter below this group, groups flattened, in tree order.
    virtual StrongRef<NSArray> allParameters () const;

protected:
    friend class AUParameterTree;
    AUParameterGroup (StrongRef<NSString> identifier, StrongRef<NSString> name,
                      std::vector<StrongRef<AUParameterNode>> children)
    : AUParameterNode (std::move (identifier), std::move (name)), childNodes (std::move (children))
    {
    }

private:
    std::vector<StrongRef<AUParameterNode>> childNodes;
};

class AUParameterTree : public AUParameterGroup
{
public:
    // Factory functions, as the platform's AUParameterTree class offers them.
    // valueStrings: an NSArray of NSString, or nil.
    static StrongRef<AUParameter> createParameterWithIdentifier (
        const char* identifier, const char* name, AUParameterAddress address, AUValue min, AUValue max,
        AudioUnitParameterUnit unit, const char* unitName, AudioUnitParameterOptions flags, AUValue initialValue,
        StrongRef<NSArray> valueStrings = nullptr);
    // The same with the identifier and name as strings (nil allowed).
    static StrongRef<AUParameter> createParameterWithIdentifier (
        StrongRef<NSString> identifier, StrongRef<NSString> name, AUParameterAddress address, AUValue min,
        AUValue max, AudioUnitParameterUnit unit, const char* unitName, AudioUnitParameterOptions flags,
        AUValue initialValue, StrongRef<NSArray> valueStrings = nullptr);
    static StrongRef<AUParameterGroup> createGroupWithIdentifier (const char* identifier, const char* name,
                                                                  std::vector<StrongRef<AUParameterNode>> children);
    static StrongRef<AUParameterTree> createTreeWithChildren (std::vector<StrongRef<AUParameterNode>> children);

    // The parameter with this address, or null.
    AUParameter* parameterWithAddress (AUParameterAddress address) const;

    AUParameterObserverToken tokenByAddingParameterObserver (AUParameterObserver observer);
    void removeParameterObserver (AUParameterObserverToken token);

    void setImplementorValueObserver (AUImplementorValueObserver observer);
    void setImplementorValueProvider (AUImplementorValueProvider provider);

    ~AUParameterTree () override;

protected:
    explicit AUParameterTree (std::vector<StrongRef<AUParameterNode>> nodes);

private:
    friend class AUParameter;
    void valueChanged (AUParameter& parameter, AUValue value, AUParameterObserverToken originator);
    AUValue providedValue (const AUParameter& parameter, AUValue stored) const;

    // The address index, the implementor's hooks and the observers.
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace Pelmora::platform
