// AUv3VST3Processor: the plug-in object of both classes, processor and edit
// controller in one (SingleComponentEffect), with IMidiMapping beside it.
//
// One file per concern implements the overrides:
//   processor.cpp        construction, destruction, interface query, initialize
//   busesandformats.cpp  the buses, accepted bus arrangements and sample sizes
//   process.cpp          the processing call
//   midimapping.cpp      IMidiMapping
//   state.cpp            component state and setComponentState
//   view.cpp             createView
#pragma once

// Must come first: it renames the edit controller's setState/getState so that
// setState/getState below are the component's.
#include "public.sdk/source/vst/vstsinglecomponenteffect.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace Pelmora {

class AUv3VST3Processor : public Steinberg::Vst::SingleComponentEffect,
                          public Steinberg::Vst::IMidiMapping
{
public:
    // plainVariant: false for "Pelmora (MPE)", true for "Pelmora".
    explicit AUv3VST3Processor (bool plainVariant);
    ~AUv3VST3Processor () override;

    //--- IPluginBase ---------------------------------------------------------
    Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override;

    //--- IComponent ----------------------------------------------------------
    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream* state) override;

    //--- IAudioProcessor -----------------------------------------------------
    Steinberg::tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs,
                                                      Steinberg::int32 numIns,
                                                      Steinberg::Vst::SpeakerArrangement* outputs,
                                                      Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize (Steinberg::int32 symbolicSampleSize) override;
    Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override;

    //--- IEditController -----------------------------------------------------
    Steinberg::tresult PLUGIN_API setComponentState (Steinberg::IBStream* state) override;
    Steinberg::IPlugView* PLUGIN_API createView (Steinberg::FIDString name) override;

    //--- IMidiMapping --------------------------------------------------------
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment (Steinberg::int32 busIndex,
                                                               Steinberg::int16 channel,
                                                               Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                               Steinberg::Vst::ParamID& id) override;

    //--- FUnknown ------------------------------------------------------------
    OBJ_METHODS (AUv3VST3Processor, SingleComponentEffect)
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    REFCOUNT_METHODS (SingleComponentEffect)

private:
    // Adds the "Stereo Out" and "Event In" buses (busesandformats.cpp).
    void addBuses ();

    const bool plainVariant;
};

} // namespace Pelmora
