// The processing loop: one process call per block over the whole render,
// with the block's note events and parameter points going in, the output
// bus going to the WAV file and the level meter, and the parameter changes
// the plug-in reports back counted.
#pragma once

#include "pluginsession.h"
#include "toolfailure.h"

#include "rendersupport/hostmessages.h"
#include "rendersupport/midievent.h"
#include "rendersupport/renderstats.h"
#include "rendersupport/wavwriter.h"

#include <cstdint>

namespace PelmoraRender {

struct RenderJob
{
    const pelmora::render::MidiSequence* sequence = nullptr;
    pelmora::render::MidiMappingLookup midiMapping;
    double sampleRate = 0.0;
    Steinberg::int32 blockSize = 0;
    int64_t totalFrames = 0;
};

struct RenderResult
{
    int64_t frames = 0;
    double wallSeconds = 0.0; // the loop, process calls and file writes
    int64_t parameterChangesFromUnit = 0; // points in the output parameter changes
    int64_t noteEventsSent = 0;
    int64_t parameterPointsSent = 0;
    pelmora::render::LevelMeter levels;
};

// The output bus's channel count as the plug-in reports it (0 when it has
// none), for opening the WAV file before the render.
Steinberg::int32 outputChannelCount (PluginSession& session);

// Runs the job on an instance that is set up and active (ActiveProcessing),
// writing every block to wav, which is open with outputChannelCount ()
// channels. False with the failure set when a process call or a write fails.
bool runRenderJob (PluginSession& session, const RenderJob& job, pelmora::render::WavWriter& wav,
                   RenderResult& result, ToolFailure& failure);

} // namespace PelmoraRender
