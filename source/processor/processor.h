// AUv3VST3Processor: the plug-in object of both classes, processor and edit
// controller in one (SingleComponentEffect), with IMidiMapping beside it.
//
// One file per concern implements the overrides:
//   processor.cpp            construction, destruction, interface query, initialize,
//                            createView
//   busesandformats.cpp      the buses, accepted bus arrangements and sample sizes
//   parameters.cpp           the unit's parameters and the MIDI-controller
//                            parameters as VST3 parameters
//   midimapping.cpp          IMidiMapping
//   process.cpp              the processing call and the translation of its input
//   feedback.cpp             the unit's own parameter changes, out to the host
//   activation.cpp           processing setup, activation, terminate
//   state.cpp                component state and setComponentState
//   parametersync.cpp        the controller's values after a state restore
//   controllerdelivery.cpp   the controller parameters' values on their way
//                            to the unit
#pragma once

// Must come first: it renames the edit controller's setState/getState so that
// setState/getState below are the component's.
#include "public.sdk/source/vst/vstsinglecomponenteffect.h"

#include "hostedunit/hostedunit.h"
#include "processor/controllervalues.h"
#include "processor/midimessages.h"
#include "processor/parameterconversion.h"
#include "processor/parameterlookup.h"
#include "processor/pendingparameterchanges.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace Pelmora {

// Which of the plug-in's two classes an instance is: "Pelmora (MPE)" or
// "Pelmora".
enum class ProcessorVariant
{
    mpe,
    plain,
};

class AUv3VST3Processor : public Steinberg::Vst::SingleComponentEffect, public Steinberg::Vst::IMidiMapping
{
public:
    // The hosted unit: component type, subtype and manufacturer, and how long
    // the constructor waits for it.
    static constexpr uint32_t kUnitComponentType = 0x61756D75;         // 'aumu'
    static constexpr uint32_t kUnitComponentSubType = 0x796D464D;      // 'ymFM'
    static constexpr uint32_t kUnitComponentManufacturer = 0x764C4D78; // 'vLMx'
    static constexpr int32_t kLoadTimeoutMs = 60000;

    explicit AUv3VST3Processor (ProcessorVariant variant);
    ~AUv3VST3Processor () override;

    //--- IPluginBase ---------------------------------------------------------
    Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate () override;

    //--- IComponent ----------------------------------------------------------
    Steinberg::tresult PLUGIN_API setActive (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream* state) override;

    //--- IAudioProcessor -----------------------------------------------------
    Steinberg::tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs,
                                                      Steinberg::int32 numIns,
                                                      Steinberg::Vst::SpeakerArrangement* outputs,
                                                      Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize (Steinberg::int32 symbolicSampleSize) override;
    Steinberg::tresult PLUGIN_API setupProcessing (Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override;

    //--- IEditController -----------------------------------------------------
    Steinberg::tresult PLUGIN_API setComponentState (Steinberg::IBStream* state) override;
    Steinberg::IPlugView* PLUGIN_API createView (Steinberg::FIDString name) override;

    //--- IMidiMapping --------------------------------------------------------
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment (Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                               Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                               Steinberg::Vst::ParamID& id) override;

    //--- FUnknown ------------------------------------------------------------
    OBJ_METHODS (AUv3VST3Processor, SingleComponentEffect)
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    REFCOUNT_METHODS (SingleComponentEffect)

private:
    // Adds the "Stereo Out" and "Event In" buses (busesandformats.cpp).
    void addBuses ();

    // The unit's parameters, then the controller parameters (parameters.cpp).
    void buildParameters ();
    void addControllerParameters ();

    // Sets every published unit parameter's controller value to the unit's
    // current value and every controller parameter's to the restored one,
    // drops the unit's reports of the values the restore set, and tells the
    // host (parametersync.cpp). Controller thread only: parameter objects
    // are never touched while processing.
    void adoptRestoredValues (const ControllerValueBytes& restoredControllers);

    // The processing call's steps (process.cpp). Offsets are clamped into a
    // block of `frames` frames; the schedule functions answer how many events
    // they handed to the unit.
    void applyInputParameterChanges (Steinberg::Vst::IParameterChanges* changes, Steinberg::int32 frames,
                                     Steinberg::int32 eventBudget);
    // Sends the queue's points while they fit into `room` events with one
    // left for each of the queues after it, else only its last point.
    Steinberg::int32 sendControllerParameterAsMidi (Steinberg::Vst::IParamValueQueue& queue,
                                                    Steinberg::Vst::ParamID id, Steinberg::int32 frames,
                                                    Steinberg::int32 room, Steinberg::int32 queuesAfter);
    Steinberg::int32 translateInputEvents (Steinberg::Vst::IEventList* events, Steinberg::int32 frames);
    void renderIntoOutputs (Steinberg::Vst::ProcessData& data, float** outputs);
    // A call that renders nothing: its values wait, coalesced, for the next
    // render (deferredchanges.cpp).
    void holdForNextRender (Steinberg::Vst::ProcessData& data);
    void deferInputParameterChanges (Steinberg::Vst::IParameterChanges* changes);
    Steinberg::int32 scheduleDeferredChanges ();
    // The controllers' control changes, and restored values joining the
    // waiting ones (controllerdelivery.cpp).
    void sendControlChange (const MidiMessage& message, Steinberg::int32 sampleOffset);
    void takeRestoredControllerValues ();

    // The unit's reports and their way to the host (feedback.cpp).
    void onUnitParameterChanged (uint64_t address, float value);
    // Processing thread: the host set the unit parameter; its value wins
    // over the reports waiting now.
    void markHostValue (uint64_t address);
    // Drops the waiting reports whose value is the one given for their
    // address (the value the controller shows).
    void dropReportsOfShownValues (const std::unordered_map<uint64_t, float>& shown);
    void flushOutputParameterChanges (Steinberg::Vst::IParameterChanges* outputChanges);
    // Sizes the pending tables and the processing call's per-parameter
    // tables for the unit's parameter count.
    void reservePendingParameterChanges (size_t parameterCount);

    HostedUnit hostedUnit;
    bool loaded {false};
    bool parametersBuilt {false};
    const bool plainVariant; // the "Pelmora" class (ProcessorVariant::plain)
    Steinberg::Vst::ProcessSetup lastSetup {};
    // Between setActive (true) and setActive (false) or terminate; read by
    // the processing call only to report a host that processes while
    // inactive (common/hostmisbehaviour.h).
    std::atomic<bool> active {false};
    std::unordered_map<uint64_t, ParameterRange> parameterRanges;
    // The same ranges for the processing call's look-ups, built by
    // initialize right after the parameters.
    ParameterLookup parameterLookup;
    std::mutex pendingMutex;
    // Reports waiting for the host; guarded by pendingMutex.
    PendingParameterChanges pendingParameterChanges;
    // Whether pendingParameterChanges holds reports; written under
    // pendingMutex, read without it by the processing thread, which marks
    // the host's values (hostSetSinceFlush) only while reports wait.
    std::atomic<bool> reportsPending {false};
    // The stamp of the latest recorded report; written under pendingMutex,
    // read by the processing thread for its marks.
    std::atomic<uint64_t> latestReportStamp {0};
    // The table the last flush took out, kept (emptied, with its storage) by
    // the processing thread for the next exchange; never touched under the
    // lock except by that exchange.
    PendingParameterChanges drainedParameterChanges;

    // Processing thread only, sized when the parameters are built:
    // values from calls that rendered nothing, the latest per unit address
    // (in the unit's scale) and per controller ID (the data byte), waiting
    // for the next render;
    PendingParameterChanges deferredUnitValues;
    PendingParameterChanges deferredControllerValues;
    // the unit addresses the host set since the last flush while reports
    // were pending, each with the stamp of the latest report at the time:
    // the flush drops their reports up to that stamp, the host's value wins;
    PendingParameterChanges hostSetSinceFlush;
    // events handed to the unit by calls that rendered nothing, which the
    // next render takes along with its own.
    Steinberg::int32 eventsWaitingForRender {0};

    // The controller parameters' values: what the state saves, and restored
    // values waiting for the next processing call (controllervalues.h).
    ControllerValues controllerValues;
};

} // namespace Pelmora
