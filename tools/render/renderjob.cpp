/*
 * Renders block by block through a VST3 processor: scheduled events and parameter points go in,
 * audio comes out, is measured, scaled by the gain and written to the WAV file. One set of
 * buffers, change lists and process context is built before the loop and reused by every process
 * call, so each pass refreshes what the previous one left. Initial parameter values go first, in a
 * call of no samples. The frame counter moves on only after a block has been written, so the
 * result's frame count covers written audio alone.
 */
#include "renderjob.h"

#include "hostevents.h"
#include "interruption.h"

#include "public.sdk/source/vst/hosting/parameterchanges.h"
#include "public.sdk/source/vst/hosting/processdata.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "rendersupport/blockscheduler.h"
#include "rendersupport/progressbar.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Pelmora::render {

using namespace Steinberg;
using Pelmora::render::BlockScheduler;
using Pelmora::render::ScheduledEvent;

namespace {

constexpr int32 kMainBus = 0;

// Each call gets cleared buffers, as from a host: a plug-in that renders
// nothing leaves silence, not the previous block.
void clearOutputs (Vst::ProcessData& data, int32 frames)
{
    // Covers every output bus, although only the main one is measured and written, because the
    // plug-in is handed them all.
    for (int32 bus = 0; bus < data.numOutputs; ++bus)
    {
        Vst::AudioBusBuffers& buffers = data.outputs[bus];
        // One bit per channel marks it as silent; a bit left over from an earlier call would
        // misdescribe the new block.
        buffers.silenceFlags = 0;
        for (int32 channel = 0; channel < buffers.numChannels; ++channel)
            if (buffers.channelBuffers32 && buffers.channelBuffers32[channel])
                std::memset (buffers.channelBuffers32[channel], 0,
                             sizeof (Vst::Sample32) * static_cast<size_t> (frames));
    }
}

// Scales the block in place, so whatever reads the buffers afterwards sees the gained samples. A
// gain of exactly 1 returns early and leaves them untouched.
void applyGain (Vst::AudioBusBuffers& buffers, int32 frames, float gain)
{
    if (gain == 1.0f)
        return;
    for (int32 channel = 0; channel < buffers.numChannels; ++channel)
        if (Vst::Sample32* samples = buffers.channelBuffers32 ? buffers.channelBuffers32[channel] : nullptr)
            for (int32 frame = 0; frame < frames; ++frame)
                samples[frame] *= gain;
}

// Adds up points, not parameters: two queues holding 3 and 1 points count as 4. Missing queues are
// skipped and negative counts taken as 0, so a faulty answer cannot lower the total.
int64_t countPoints (Vst::IParameterChanges& changes)
{
    int64_t points = 0;
    const int32 queues = changes.getParameterCount ();
    for (int32 index = 0; index < queues; ++index)
        if (Vst::IParamValueQueue* queue = changes.getParameterData (index))
            points += std::max<int32> (queue->getPointCount (), 0);
    return points;
}

} // namespace

// Checks for a departed reader first, because that case ends with its own exit code and an empty
// message, and the error text is dropped.
ToolFailure wavFailure (const Pelmora::render::WavWriter& wav, const std::string& error)
{
    if (wav.readerGone ())
        return {kExitPipeClosed, {}};
    return {kExitOutputUnwritable, error};
}

// Asks the component directly, so it needs no prepared process data. A refused query gives 0 and a
// negative count is raised to 0.
int32 outputChannelCount (PluginSession& session)
{
    Vst::BusInfo info {};
    if (session.component ().getBusInfo (Vst::kAudio, Vst::kOutput, kMainBus, info) != kResultOk)
        return 0;
    return std::max<int32> (info.channelCount, 0);
}

bool runRenderJob (PluginSession& session, const RenderJob& job, Pelmora::render::WavWriter& wav,
                   RenderResult& result, ToolFailure& failure)
{
    Vst::HostProcessData data;
    // The order of the tests matters: the bus count is checked before the main bus is indexed.
    // Preparing with the block size also allocates the channel buffers that the loop reuses.
    if (!data.prepare (session.component (), job.blockSize, Vst::kSample32) || data.numOutputs < 1 ||
        data.outputs[kMainBus].numChannels < 1)
    {
        failure = {kExitRenderFailed, "the plug-in's output bus has no channels to render into"};
        return false;
    }
    Vst::AudioBusBuffers& output = data.outputs[kMainBus];

    BlockScheduler scheduler (job.sequence->events, job.sampleRate, job.blockSize);
    result.windows = Pelmora::render::WindowedPeaks (job.sampleRate, job.totalFrames);
    std::vector<ScheduledEvent> block;
    block.reserve (scheduler.maxEventsPerBlock ());

    // Room for a change of every parameter in one block, so neither list
    // grows while the render runs.
    const int32 parameterCount = session.controller ().getParameterCount ();
    // Must outlive the loop, since the process data keeps plain pointers to its lists, as it does
    // to the output changes and the context.
    HostEventLists input (scheduler.maxEventsPerBlock (), parameterCount);
    Vst::ParameterChanges outputChanges (std::max<int32> (parameterCount, 1));

    Vst::ProcessContext context {};
    context.state = Vst::ProcessContext::kPlaying;
    context.sampleRate = job.sampleRate;

    data.processMode = Vst::kOffline;
    data.processContext = &context;
    data.inputEvents = &input.events ();
    data.inputParameterChanges = &input.parameterChanges ();
    data.outputParameterChanges = &outputChanges;

    const double audioSeconds = static_cast<double> (job.totalFrames) / job.sampleRate;
    // The terminal and duration test runs only when the job allows a bar. The duration is in
    // seconds of audio: 480000 frames at 48000 Hz count as 10.
    Pelmora::render::ProgressBar progress (
        stderr, job.totalFrames, job.showProgress && Pelmora::render::ProgressBar::wanted (stderr, audioSeconds));

    const auto start = std::chrono::steady_clock::now ();
    if (!job.initialValues.empty ())
    {
        // A VST3 plug-in keeps its controller and its processor apart, so the values are set on
        // the controller here and reach the processor through the call below.
        for (const ParameterValue& value : job.initialValues)
            session.controller ().setParamNormalized (value.id, value.normalized);
        input.fill (job.initialValues);
        // No samples means that the call only delivers parameters: no audio is written and the
        // render still starts at frame 0.
        data.numSamples = 0;
        if (const tresult answer = session.processor ().process (data); answer != kResultOk)
        {
            failure = {kExitRenderFailed, "the plug-in refused the parameter values before the render (result " +
                                              std::to_string (answer) + ")"};
            return false;
        }
    }
    std::string writeError;
    for (int64_t frame = 0; frame < job.totalFrames;)
    {
        // Tested between blocks, so a signal never leaves a block half written. Leaving by break
        // still fills in the totals below and returns true.
        if (const int signal = interruptionSignal ())
        {
            result.interruptedBy = signal;
            break;
        }
        // The last block may be shorter: 1000 frames in blocks of 512 give 512 and then 488. The
        // minimum is taken in 64 bits, before the narrowing.
        const auto frames = static_cast<int32> (std::min<int64_t> (job.blockSize, job.totalFrames - frame));
        scheduler.nextBlock (frames, block);
        input.fill (block, job.midiMapping, frames);
        // The list is reused, so without this the points of earlier calls would be counted again.
        // It also drops what the plug-in reported during the call of no samples.
        outputChanges.clearQueue ();
        clearOutputs (data, frames);
        // Both positions are the block's first frame, as the render runs straight through without
        // loops or jumps.
        context.projectTimeSamples = frame;
        context.continousTimeSamples = frame;
        data.numSamples = frames;

        if (const tresult answer = session.processor ().process (data); answer != kResultOk)
        {
            failure = {kExitRenderFailed, "the plug-in's process call failed at frame " + std::to_string (frame) +
                                              " (result " + std::to_string (answer) + ")"};
            return false;
        }
        result.parameterChangesFromUnit += countPoints (outputChanges);
        // Silence is judged on what the plug-in rendered, before the gain
        // asked for: --gain 0 is a wish, not a fault.
        result.windows.addPlanar (output.channelBuffers32, output.numChannels, frames);
        applyGain (output, frames, job.gain);
        result.levels.addPlanar (output.channelBuffers32, output.numChannels, frames);
        if (!wav.writePlanar (output.channelBuffers32, frames, writeError))
        {
            failure = wavFailure (wav, writeError);
            return false;
        }
        frame += frames;
        result.frames = frame;
        progress.update (frame);
    }
    // An interrupted render's bar stays where the render stopped.
    if (result.interruptedBy == 0)
        progress.finish ();
    else
        progress.stop ();
    // Reached by complete and interrupted renders; the failure returns above leave the time and
    // both sent counts unset.
    result.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
    result.noteEventsSent = input.noteEventsSent ();
    result.parameterPointsSent = input.parameterPointsSent ();
    return true;
}

} // namespace Pelmora::render
