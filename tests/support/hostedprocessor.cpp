/*
 * Takes a plug-in instance through the host's sequence of initialize, setupProcessing, setActive
 * and process, then reads back what the fake unit recorded. The free functions copy events out of
 * the unit's recording and filter them by type, so their results stay valid when the recording is
 * cleared or the unit goes away.
 */
#include "support/hostedprocessor.h"

#include "public.sdk/source/vst/utility/stringconvert.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Pelmora::Test {

using namespace Steinberg;
using Pelmora::FakeUnits::FakeUnit;
using Pelmora::FakeUnits::RecordedEvent;

// The registration is declared before the instance, so the fake is in the registry before the
// plug-in is created and stays there until the instance is gone.
HostedProcessor::HostedProcessor (Pelmora::FakeUnits::FakeUnitConfig config, const PluginClass& pluginClass)
: registration (std::move (config)), instance (pluginClass)
{
    // Without a component the interface pointers stay null, and setup and process then answer
    // kInternalError.
    if (!instance.component ())
        return;
    processor = instance.query<Vst::IAudioProcessor> ();
    controller = instance.query<Vst::IEditController> ();
    mapping = instance.query<Vst::IMidiMapping> ();
    EXPECT_EQ (instance.initialize (), kResultOk);
}

HostedProcessor::~HostedProcessor ()
{
    // Runs before the members are destroyed, while the component can still be called.
    if (active && instance.component ())
        instance.component ()->setActive (false);
}

FakeUnit* HostedProcessor::unit () const
{
    // Looked up afresh on each call, because the plug-in may replace its unit; don't keep the
    // pointer across a reload.
    return registration.probe ().lastUnit ();
}

tresult HostedProcessor::setup (int32 maxSamplesPerBlock, double sampleRate, int32 sampleSize)
{
    Vst::ProcessSetup setup {Vst::kRealtime, sampleSize, maxSamplesPerBlock, sampleRate};
    return processor ? processor->setupProcessing (setup) : kInternalError;
}

void HostedProcessor::activate (int32 maxSamplesPerBlock, double sampleRate)
{
    // A failed ASSERT leaves only this function, so the calling test goes on; active stays false
    // and the destructor then skips deactivation.
    ASSERT_TRUE (processor);
    ASSERT_EQ (setup (maxSamplesPerBlock, sampleRate), kResultOk);
    ASSERT_EQ (instance.component ()->setActive (true), kResultOk);
    active = true;
}

tresult HostedProcessor::process (ProcessBlock& block)
{
    return processor ? processor->process (block.data) : kInternalError;
}

std::vector<RecordedEvent> HostedProcessor::unitValuesAfterPoint (Vst::ParamID id, int32 sampleOffset, double value)
{
    ProcessBlock block;
    block.addPoint (id, sampleOffset, value);
    // Needs an activated processor: the events returned are those of the unit's latest kept
    // render, which this block has to have caused.
    process (block);
    FakeUnit* fake = unit ();
    return fake ? unitValuesOfLastRender (*fake) : std::vector<RecordedEvent> ();
}

std::vector<Vst::ParameterInfo> HostedProcessor::parameterInfos () const
{
    std::vector<Vst::ParameterInfo> infos;
    if (!controller)
        return infos;
    for (int32 i = 0; i < controller->getParameterCount (); ++i)
    {
        Vst::ParameterInfo info {};
        EXPECT_EQ (controller->getParameterInfo (i, info), kResultOk);
        // Added even when the query failed, so that positions in the list match the controller's
        // indexes.
        infos.push_back (info);
    }
    return infos;
}

Pelmora::FakeUnits::FakeUnitConfig fakeUnitWith (std::vector<Pelmora::FakeUnits::FakeParameter> parameters)
{
    Pelmora::FakeUnits::FakeUnitConfig config;
    config.parameters = std::move (parameters);
    return config;
}

std::string utf8 (const Vst::TChar* text)
{
    return VST3::StringConvert::convert (text);
}

std::vector<RecordedEvent> eventsOfLastRender (const FakeUnit& unit)
{
    const auto& recording = unit.recording ();
    std::vector<RecordedEvent> events;
    // With no render kept, lastRender would index from 0 - 1, which wraps round and makes at
    // throw.
    if (recording.keptRenders () == 0)
        return events;
    const auto& render = recording.lastRender ();
    // A render counts events beyond the storage too, so the kept total is a second bound: with
    // firstEvent 8190, eventCount 5 and 8192 kept, only 8190 and 8191 are read.
    for (size_t i = render.firstEvent; i < render.firstEvent + render.eventCount && i < recording.keptEvents (); ++i)
        events.push_back (recording.event (i));
    return events;
}

std::vector<RecordedEvent> eventsOfType (const std::vector<RecordedEvent>& events, platform::AURenderEventType type)
{
    std::vector<RecordedEvent> selected;
    // Keeps the order in which the unit received the events.
    std::copy_if (events.begin (), events.end (), std::back_inserter (selected),
                  [type] (const RecordedEvent& event) { return event.type == type; });
    return selected;
}

std::vector<RecordedEvent> midiOfLastRender (const FakeUnit& unit)
{
    // SysEx has its own event type and is left out.
    return eventsOfType (eventsOfLastRender (unit), platform::AURenderEventMIDI);
}

std::vector<RecordedEvent> unitValuesOfLastRender (const FakeUnit& unit)
{
    // Ramped changes carry a different type, so only immediate ones are returned.
    return eventsOfType (eventsOfLastRender (unit), platform::AURenderEventParameter);
}

} // namespace Pelmora::Test
