// The processing loop: one process call per block over the whole render,
// with the block's note events and parameter points going in, the output
// bus going to the WAV file and the level meter, and the parameter changes
// the plug-in reports back counted.
#pragma once

#include "hostevents.h"
#include "pluginsession.h"
#include "toolfailure.h"

#include "rendersupport/hostmessages.h"
#include "rendersupport/midievent.h"
#include "rendersupport/playbackreport.h"
#include "rendersupport/renderstats.h"
#include "rendersupport/wavwriter.h"

#include <cstdint>
#include <vector>

namespace Pelmora::render {

struct RenderJob
{
    const Pelmora::render::MidiSequence* sequence = nullptr;
    Pelmora::render::MidiMappingLookup midiMapping;
    double sampleRate = 0.0;
    Steinberg::int32 blockSize = 0;
    int64_t totalFrames = 0;
    // Sent with a process call of no samples before the first block, and
    // set on the controller, as a host applies stored values.
    std::vector<ParameterValue> initialValues;
    bool showProgress = true; // the bar on a terminal for long renders
    float gain = 1.0f;        // on every sample the plug-in renders, before the meter and the file
};

struct RenderResult
{
    int64_t frames = 0;
    int64_t plannedFrames = 0;            // the whole render, when not interrupted
    double wallSeconds = 0.0;             // the loop, process calls and file writes
    int64_t parameterChangesFromUnit = 0; // points in the output parameter changes
    int64_t noteEventsSent = 0;
    int64_t parameterPointsSent = 0;
    Pelmora::render::LevelMeter levels;
    Pelmora::render::WindowedPeaks windows; // the plug-in's output before the gain; sized by runRenderJob
    int interruptedBy = 0;                  // the signal that stopped the render early, or 0
};

// The output bus's channel count as the plug-in reports it (0 when it has
// none), for opening the WAV file before the render.
Steinberg::int32 outputChannelCount (PluginSession& session);

// The failure for a WAV write that failed with error: a closed pipe
// (kExitPipeClosed, no message) or an unwritable output.
ToolFailure wavFailure (const Pelmora::render::WavWriter& wav, const std::string& error);

// Runs the job on an instance that is set up and active (ActiveProcessing),
// writing every block to wav, which is open with outputChannelCount ()
// channels. False with the failure set when a process call or a write fails.
// A SIGINT or SIGTERM (interruption.h) ends the loop after the block in
// hand; the result then holds the frames written and the signal.
bool runRenderJob (PluginSession& session, const RenderJob& job, Pelmora::render::WavWriter& wav,
                   RenderResult& result, ToolFailure& failure);

} // namespace Pelmora::render
