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
//   process.cpp              the processing call, as a sequence of steps
//   activation.cpp           processing setup, activation, terminate
//   state.cpp                component state and setComponentState
//   parametersync.cpp        the controller's values after a state restore
//
// What a processing call's input becomes for the unit is the block
// translator's (blocktranslator.h), the unit's reports on their way back
// are the unit feedback's (unitfeedback.h), the published parameters and
// their conversions the parameter map's (parametermap.h), the controller
// parameters' values the controller values' (controllervalues.h). Which
// thread owns what: docs/architecture.md.
#pragma once

// Must come first: it renames the edit controller's setState/getState so that
// setState/getState below are the component's.
#include "public.sdk/source/vst/vstsinglecomponenteffect.h"

#include "hostedunit/hostedunit.h"
#include "processor/blocktranslator.h"
#include "processor/controllervalues.h"
#include "processor/parametermap.h"
#include "processor/unitfeedback.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>
#include <cstdint>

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

    // The processing call's steps (process.cpp).
    float** renderTarget (Steinberg::Vst::ProcessData& data);
    void translateCallWithoutRender (Steinberg::Vst::ProcessData& data, uint64_t reports);
    void renderIntoOutputs (Steinberg::Vst::ProcessData& data, float** outputs);

    HostedUnit hostedUnit;
    bool loaded {false};
    bool parametersBuilt {false};
    const bool plainVariant; // the "Pelmora" class (ProcessorVariant::plain)
    Steinberg::Vst::ProcessSetup lastSetup {};
    // Between setActive (true) and setActive (false) or terminate; read by
    // the processing call only to report a host that processes while
    // inactive (common/hostmisbehaviour.h).
    std::atomic<bool> active {false};
    // The published unit parameters: built by initialize on the controller
    // thread, read-only afterwards (parametermap.h).
    ParameterMap parameterMap;
    // What calls carry from one to the next: processing thread only
    // (blocktranslator.h).
    BlockTranslator translator;

    // The unit's reports on their way to the host: recorded on the unit's
    // threads, flushed by the processing thread (unitfeedback.h).
    UnitFeedback feedback;

    // The controller parameters' values: what the state saves, and restored
    // values waiting for the next processing call (controllervalues.h).
    ControllerValues controllerValues;
};

} // namespace Pelmora
