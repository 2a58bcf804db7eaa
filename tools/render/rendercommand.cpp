#include "rendercommand.h"

#include "activeprocessing.h"
#include "midimappingtable.h"
#include "pluginsession.h"
#include "renderjob.h"
#include "statefile.h"
#include "toolfailure.h"

#include "rendersupport/blockscheduler.h"
#include "rendersupport/demophrase.h"
#include "rendersupport/midifile.h"
#include "rendersupport/renderstats.h"
#include "rendersupport/wavwriter.h"

#include <cstdio>
#include <iostream>

namespace PelmoraRender {

using pelmora::render::MidiSequence;
using pelmora::render::RenderOptions;

namespace {

bool loadSequence (const RenderOptions& options, MidiSequence& sequence, ToolFailure& failure)
{
    if (options.midiPath.empty ())
    {
        sequence = pelmora::render::makeDemoPhrase ();
        return true;
    }
    std::string error;
    if (pelmora::render::readMidiFile (options.midiPath, sequence, error))
        return true;
    failure = {kExitMidiUnreadable, error};
    return false;
}

void announce (const RenderOptions& options, const MidiSequence& sequence, const std::string& className)
{
    const std::string source = options.midiPath.empty () ? "the demo phrase" : options.midiPath;
    char timing[160];
    std::snprintf (timing, sizeof (timing), " (%.2f s and %.2f s of tail) with \"%s\" at %d Hz, %d-frame blocks",
                   sequence.durationSeconds, options.tailSeconds, className.c_str (), options.sampleRate,
                   options.blockSize);
    std::cout << "rendering " << source << timing << std::endl;
}

// Everything from the instance's creation to the closed WAV file; the
// state is saved once processing has stopped.
bool render (const VST3::Hosting::PluginFactory& factory, const VST3::Hosting::ClassInfo& classInfo,
             const RenderOptions& options, const MidiSequence& sequence, RenderResult& result, ToolFailure& failure)
{
    PluginSession session;
    if (!session.open (factory, classInfo, failure))
        return false;

    if (!options.loadStatePath.empty ())
    {
        std::string warning;
        if (!loadStateFile (session, options.loadStatePath, warning, failure))
            return false;
        if (!warning.empty ())
            reportWarning (warning);
    }

    const MidiMappingTable midiMapping (session.midiMapping ());
    RenderJob job;
    job.sequence = &sequence;
    job.midiMapping = midiMapping.asLookup ();
    job.sampleRate = options.sampleRate;
    job.blockSize = options.blockSize;
    job.totalFrames =
        pelmora::render::framesForDuration (sequence.durationSeconds + options.tailSeconds, options.sampleRate);
    {
        ActiveProcessing processing (session);
        if (!processing.start ({job.sampleRate, job.blockSize}, failure))
            return false;

        pelmora::render::WavWriter wav;
        std::string error;
        if (!wav.open (options.outputPath, outputChannelCount (session), options.sampleRate, options.sampleFormat,
                       error))
        {
            failure = {kExitOutputUnwritable, error};
            return false;
        }
        if (!runRenderJob (session, job, wav, result, failure))
            return false;
        if (!wav.close (error))
        {
            failure = {kExitOutputUnwritable, error};
            return false;
        }
    }

    if (!options.saveStatePath.empty ())
        return saveStateFile (session, options.saveStatePath, failure);
    return true;
}

} // namespace

int renderCommand (const VST3::Hosting::PluginFactory& factory, const VST3::Hosting::ClassInfo& classInfo,
                   const RenderOptions& options)
{
    ToolFailure failure;
    MidiSequence sequence;
    if (!loadSequence (options, sequence, failure))
        return reportFailure (failure);

    announce (options, sequence, classInfo.name ());
    RenderResult result;
    if (!render (factory, classInfo, options, sequence, result, failure))
        return reportFailure (failure);

    pelmora::render::RenderSummary summary;
    summary.outputPath = options.outputPath;
    summary.frames = result.frames;
    summary.sampleRate = options.sampleRate;
    summary.peakLevel = result.levels.peak ();
    summary.rmsLevel = result.levels.rms ();
    summary.nonFiniteSamples = result.levels.nonFiniteSamples ();
    summary.wallSeconds = result.wallSeconds;
    summary.parameterChangesFromUnit = result.parameterChangesFromUnit;
    std::cout << pelmora::render::formatSummary (summary) << std::endl;
    return kExitOk;
}

} // namespace PelmoraRender
