// A processor instance driven the way a host drives it, over a fake unit
// registered for the test: created from the built bundle's factory,
// initialized, set up and activated, and processed block by block with the
// SDK's own host-side parameter-change and event lists.
#pragma once

#include "support/plugininstance.h"

#include "fakeunits/fakeunitregistration.h"

#include "public.sdk/source/vst/hosting/eventlist.h"
#include "public.sdk/source/vst/hosting/parameterchanges.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"

#include <memory>
#include <string>
#include <vector>

namespace PelmoraTest {

constexpr Steinberg::int32 kTestBlockSize = 256;
constexpr double kTestSampleRate = 48000.0;

const PluginClass& mpeClass ();
const PluginClass& plainClass ();

// One parameter point as the host sees it.
struct ParameterPoint
{
    Steinberg::Vst::ParamID id;
    Steinberg::int32 sampleOffset;
    double value;
};

// One processing call's data: a stereo output bus of `frames` samples, input
// changes, events and output changes. Reusable: clear () empties the lists.
class ProcessBlock
{
public:
    explicit ProcessBlock (Steinberg::int32 frames = kTestBlockSize);
    ProcessBlock (const ProcessBlock&) = delete;
    ProcessBlock& operator= (const ProcessBlock&) = delete;

    void addPoint (Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, double value);
    void addNoteOn (Steinberg::int16 channel, Steinberg::int16 pitch, float velocity, Steinberg::int32 sampleOffset)
    {
        addNote (Steinberg::Vst::Event::kNoteOnEvent, channel, pitch, velocity, sampleOffset);
    }
    void addNoteOff (Steinberg::int16 channel, Steinberg::int16 pitch, float velocity, Steinberg::int32 sampleOffset)
    {
        addNote (Steinberg::Vst::Event::kNoteOffEvent, channel, pitch, velocity, sampleOffset);
    }
    void addEvent (Steinberg::Vst::Event event);
    // Empties the changes, events and output changes; the buffers are filled
    // with `fill`, so a test sees which samples the call wrote.
    void clear (float fill = 0.f);

    // The output points the last call wrote, in the list's order.
    std::vector<ParameterPoint> outputPoints ();

    float sample (int channel, Steinberg::int32 frame) const { return channels[channel][frame]; }

    // What process is called with; tests may change it (null lists, no
    // outputs, other frame counts) before the call.
    Steinberg::Vst::ProcessData data {};
    Steinberg::Vst::ParameterChanges inputChanges;
    Steinberg::Vst::ParameterChanges outputChanges;
    Steinberg::Vst::EventList events;
    Steinberg::Vst::AudioBusBuffers outputBus {};
    std::vector<std::vector<float>> channels;
    std::vector<float*> channelPointers;

private:
    void addNote (Steinberg::uint16 type, Steinberg::int16 channel, Steinberg::int16 pitch, float velocity,
                  Steinberg::int32 sampleOffset);
};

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
std::vector<Pelmora::FakeUnits::RecordedEvent> eventsOfType (const std::vector<Pelmora::FakeUnits::RecordedEvent>& events,
                                                         platform::AURenderEventType type);
std::vector<Pelmora::FakeUnits::RecordedEvent> midiOfLastRender (const Pelmora::FakeUnits::FakeUnit& unit);
std::vector<Pelmora::FakeUnits::RecordedEvent> unitValuesOfLastRender (const Pelmora::FakeUnits::FakeUnit& unit);

} // namespace PelmoraTest
