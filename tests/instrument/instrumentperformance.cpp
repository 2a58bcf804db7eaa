/*
 * Plays a list of events into a fresh plug-in instance and measures what comes out. perform cuts
 * the timeline into blocks, has addEvent turn each event into a note or a parameter point at its
 * offset in the block, and appends the block's output to the signal. unitValues and sinePatch make
 * parameter events for a test to put ahead of its notes; rms and zeroCrossingFrequency read the
 * signal from a given sample on, so that the onset can be left out. One cursor runs through the
 * list, which is why the events have to be in frame order.
 */
#include "instrumentperformance.h"

#include "support/processblock.h"

#include "engine/parametertable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Pelmora::InstrumentTests {

using namespace Steinberg;
using Pelmora::Test::kHostileCapacity;
using Pelmora::Test::PluginInstance;
using Pelmora::Test::ProcessBlock;

namespace {

constexpr int32 kBlockFrames = 512;

void addEvent (PluginInstance& host, ProcessBlock& block, const PerformanceEvent& event, int32 offset)
{
    switch (event.kind)
    {
        case PerformanceEvent::noteOn:
            block.addNoteOn (event.channel, int16 (event.number), float (event.value), offset);
            break;
        case PerformanceEvent::noteOff:
            block.addNoteOff (event.channel, int16 (event.number), float (event.value), offset);
            break;
        case PerformanceEvent::controller:
        {
            Vst::ParamID id = Vst::kNoParamId;
            EXPECT_EQ (host.mapping ()->getMidiControllerAssignment (0, event.channel, Vst::CtrlNumber (event.number),
                                                                     id),
                       kResultTrue)
                << "controller " << event.number << " on channel " << event.channel;
            // Without an assignment the failure is already recorded, and the event is dropped
            // rather than sent to an ID that stands for no parameter.
            if (id != Vst::kNoParamId)
                block.addPoint (id, offset, event.value);
            break;
        }
        case PerformanceEvent::parameter: block.addPoint (Vst::ParamID (event.number), offset, event.value); break;
    }
}

} // namespace

StereoSignal perform (const Pelmora::Test::PluginClass& pluginClass, const std::vector<PerformanceEvent>& events,
                      int32_t frames)
{
    StereoSignal signal;
    PluginInstance host (pluginClass);
    if (!host.complete () || host.initialize () != kResultOk)
    {
        ADD_FAILURE () << "no instance of " << pluginClass.name;
        return signal;
    }
    // VST3 wants the setup while the component is inactive, then activation, then processing; the
    // end of the function undoes the last two in reverse. kBlockFrames is the largest block
    // announced here, so no block below may be longer.
    Vst::ProcessSetup setup = Pelmora::Test::processSetup (kBlockFrames, kSampleRate);
    if (host.processor ()->setupProcessing (setup) != kResultOk || host.component ()->setActive (true) != kResultOk)
    {
        ADD_FAILURE () << "the instance of " << pluginClass.name << " cannot be set up";
        return signal;
    }
    host.processor ()->setProcessing (true);
    ProcessBlock block {kHostileCapacity};
    size_t next = 0;
    for (int32 start = 0; start < frames; start += kBlockFrames)
    {
        // The last block takes what is left: 19200 frames are 37 blocks of 512 and one of 256.
        const int32 length = std::min (kBlockFrames, frames - start);
        block.begin (length);
        // next is kept from block to block, so an event is sent once. One at frame 700 waits for
        // the block starting at 512 and gets offset 188; one whose frame is already past goes to
        // offset 0.
        for (; next < events.size () && events[next].frame < start + length; ++next)
            addEvent (host, block, events[next], std::max (events[next].frame - start, 0));
        EXPECT_EQ (block.process (*host.processor ()), kResultOk);
        signal.left.insert (signal.left.end (), block.channel (0), block.channel (0) + length);
        signal.right.insert (signal.right.end (), block.channel (1), block.channel (1) + length);
    }
    host.processor ()->setProcessing (false);
    host.component ()->setActive (false);
    return signal;
}

std::vector<PerformanceEvent> unitValues (const std::vector<UnitValue>& values)
{
    std::vector<PerformanceEvent> points;
    for (const UnitValue& v : values)
    {
        const Pelmora::reference::ParameterDescriptor* d = Pelmora::reference::findParameter (v.address);
        if (d == nullptr)
        {
            ADD_FAILURE () << "the instrument has no parameter at " << v.address;
            continue;
        }
        // Linear over the parameter's range: with 20 to 20000, a value of 2500 becomes 2480 /
        // 19980, about 0.124.
        const double normalized = (double (v.value) - d->minValue) / (double (d->maxValue) - d->minValue);
        points.push_back ({0, PerformanceEvent::parameter, 0, uint32_t (v.address), normalized});
    }
    return points;
}

std::vector<PerformanceEvent> sinePatch ()
{
    using namespace Pelmora::reference;
    return unitValues ({
        {kFmMix, 100.f},
        {kFmIndex, 0.f},
        {kBreathDepth, 0.f},
        {kDetune, 0.f},
        {kCutoff, 20000.f},
        {kResonance, 0.f},
        {kKeyTrack, 0.f},
        {kFilterEnvAmount, 0.f},
        {kAmpAttack, 0.001f},
        {kAmpSustain, 100.f},
        {kVibratoDepth, 0.f},
        {kTremoloDepth, 0.f},
    });
}

double rms (const std::vector<float>& samples, size_t begin)
{
    double sum = 0.0;
    for (size_t i = begin; i < samples.size (); ++i)
        sum += double (samples[i]) * samples[i];
    // The sizes are compared before they are subtracted, as the unsigned difference would wrap for
    // a begin past the end; an empty range gives 0.
    return samples.size () > begin ? std::sqrt (sum / double (samples.size () - begin)) : 0.0;
}

double zeroCrossingFrequency (const std::vector<float>& samples, size_t begin)
{
    // Rising crossings, placed between samples by linear interpolation.
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = begin + 1; i < samples.size (); ++i)
        if (samples[i - 1] < 0.f && samples[i] >= 0.f)
        {
            // With -0.25 at sample 9 and 0.75 at sample 10 the crossing is at 9.25. The divisor
            // cannot be zero, since the earlier sample is below zero and the later one is not.
            const double at = double (i - 1) + samples[i - 1] / double (samples[i - 1] - samples[i]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    // A run of n crossings spans n - 1 periods: 11 crossings over 2400 samples are 200 Hz. Fewer
    // than two span no period and give 0.
    return crossings > 1 ? (crossings - 1) * kSampleRate / (last - first) : 0.0;
}

const Pelmora::Test::PluginClass& pluginClass (bool plainVariant)
{
    for (const Pelmora::Test::PluginClass& c : Pelmora::Test::expectedPluginClasses ())
        if (c.plainVariant == plainVariant)
            return c;
    return Pelmora::Test::expectedPluginClasses ().front ();
}

} // namespace Pelmora::InstrumentTests
