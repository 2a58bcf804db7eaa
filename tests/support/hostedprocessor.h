// A processor instance driven the way a host drives it, over a fake unit
// registered for the test: created from the built bundle's factory,
// initialized, set up and activated, and processed block by block with the
// SDK's own host-side parameter-change and event lists.
#pragma once

#include "support/plugininstance.h"
#include "support/processblock.h"

#include "fakeunits/fakeunitregistration.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"

#include <string>
#include <vector>

namespace Pelmora::Test {

class HostedProcessor
{
public:
    // Registers a fake made from `config` and creates and initializes an
    // instance of the class over it.
    explicit HostedProcessor (Pelmora::FakeUnits::FakeUnitConfig config = {},
                              const PluginClass& pluginClass = mpeClass ());
    ~HostedProcessor ();

    // The fake unit the instance loaded (null when none was loaded).
    Pelmora::FakeUnits::FakeUnit* unit () const;

    Steinberg::tresult setup (Steinberg::int32 maxSamplesPerBlock = kTestBlockSize,
                              double sampleRate = kTestSampleRate,
                              Steinberg::int32 sampleSize = Steinberg::Vst::kSample32);
    // setupProcessing and setActive (true).
    void activate (Steinberg::int32 maxSamplesPerBlock = kTestBlockSize, double sampleRate = kTestSampleRate);
    Steinberg::tresult process (ProcessBlock& block);
    // Processes one block of kTestBlockSize frames that carries one point;
    // the unit-parameter events the unit's render got.
    std::vector<Pelmora::FakeUnits::RecordedEvent> unitValuesAfterPoint (Steinberg::Vst::ParamID id,
                                                                         Steinberg::int32 sampleOffset, double value);

    // The controller's parameters in its order.
    std::vector<Steinberg::Vst::ParameterInfo> parameterInfos () const;

    Pelmora::FakeUnits::FakeUnitRegistration registration;
    PluginInstance instance;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    Steinberg::IPtr<Steinberg::Vst::IMidiMapping> mapping;

private:
    bool active {false};
};

// The default fake with these parameters in its tree.
Pelmora::FakeUnits::FakeUnitConfig fakeUnitWith (std::vector<Pelmora::FakeUnits::FakeParameter> parameters);

// A VST3 string as UTF-8, for comparisons.
std::string utf8 (const Steinberg::Vst::TChar* text);

// The events the unit's last render call got (MIDI or parameter).
std::vector<Pelmora::FakeUnits::RecordedEvent> eventsOfLastRender (const Pelmora::FakeUnits::FakeUnit& unit);
std::vector<Pelmora::FakeUnits::RecordedEvent> eventsOfType (
    const std::vector<Pelmora::FakeUnits::RecordedEvent>& events, platform::AURenderEventType type);
std::vector<Pelmora::FakeUnits::RecordedEvent> midiOfLastRender (const Pelmora::FakeUnits::FakeUnit& unit);
std::vector<Pelmora::FakeUnits::RecordedEvent> unitValuesOfLastRender (const Pelmora::FakeUnits::FakeUnit& unit);

} // namespace Pelmora::Test
