/*
 * Renders one MIDI source through one plug-in instance into a WAV output and turns the outcome
 * into an exit code. renderCommand loads the sequence and announces it, then render creates the
 * instance, plans the playback, runs the job and closes the output. The plan and the result belong
 * to renderCommand, so the summary and the silence check can use them once the instance is gone.
 * Failures are handed up in a ToolFailure and reported in renderCommand, while warnings are
 * printed where they arise.
 */
#include "rendercommand.h"

#include "activeprocessing.h"
#include "interruption.h"
#include "midimappingtable.h"
#include "parametersettings.h"
#include "playbackplan.h"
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

namespace Pelmora::render {

using Pelmora::render::MidiSequence;
using Pelmora::render::RenderOptions;
using Pelmora::render::Verbosity;

namespace {

constexpr const char* kStandardOutputName = "the standard output";
constexpr const char* kStandardInputMidiName = "MIDI file on the standard input";

std::string outputName (const RenderOptions& options)
{
    return options.toStandardOutput () ? kStandardOutputName : options.outputPath;
}

// An empty path selects the demo phrase, which cannot fail. For a file or the standard input, a
// warning can come along with a successful read: it is reported and the render goes on with what
// was read.
bool loadSequence (const RenderOptions& options, MidiSequence& sequence, ToolFailure& failure)
{
    if (options.midiPath.empty ())
    {
        sequence = Pelmora::render::makeDemoPhrase ();
        return true;
    }
    std::string error;
    std::string warning;
    const bool read = options.fromStandardInput ()
                          ? Pelmora::render::readMidiStream (stdin, kStandardInputMidiName, sequence, error, &warning)
                          : Pelmora::render::readMidiFile (options.midiPath, sequence, error, &warning);
    if (!read)
    {
        failure = {kExitMidiUnreadable, error};
        return false;
    }
    if (!warning.empty ())
        reportWarning (warning);
    return true;
}

// What is rendered, for messages: the file's path (in quotes when it stands
// in a sentence), the standard input or the demo phrase.
std::string sourceName (const RenderOptions& options, bool quoted)
{
    if (options.midiPath.empty ())
        return "the demo phrase";
    if (options.fromStandardInput ())
        return "the standard input";
    return quoted ? "'" + options.midiPath + "'" : options.midiPath;
}

void announce (const RenderOptions& options, const MidiSequence& sequence, const std::string& className)
{
    if (options.verbosity == Verbosity::quiet)
        return;
    if (options.verbosity == Verbosity::verbose)
        std::cout << "bundle: " << options.bundlePath << "\n";
    const std::string source = sourceName (options, false);
    // Only the part with numbers and the class name goes through this buffer, where snprintf cuts
    // a very long name short. The source path is streamed on its own and so appears whole,
    // whatever its length.
    char timing[160];
    std::snprintf (timing, sizeof (timing), " (%.2f s and %.2f s of tail) with \"%s\" at %d Hz, %d-frame blocks",
                   sequence.durationSeconds, options.tailSeconds, className.c_str (), options.sampleRate,
                   options.blockSize);
    // endl flushes, so the line is out before a long render begins.
    std::cout << "rendering " << source << timing << std::endl;
}

// Pelmora without its audio unit has no parameters at all and renders
// silence; a render of that is refused unless asked for.
bool checkUnitLoaded (PluginSession& session, const VST3::Hosting::ClassInfo& classInfo, const RenderOptions& options,
                      ToolFailure& failure)
{
    if (session.controller ().getParameterCount () > 0)
        return true;
    const std::string what = "\"" + classInfo.name () + "\" found no audio unit (it has no parameters)";
    if (options.allowSilent)
    {
        reportWarning (what + "; rendering silence as --allow-silent asks");
        return true;
    }
    failure = {kExitNoUnit, what + "; install the instrument (scripts/install.sh) or pass --allow-silent"};
    return false;
}

// The stream is told the planned number of frames in advance, because a WAV header comes first and
// a pipe cannot be rewound to fill in the length. wavStream is used just for the standard output
// and may be null otherwise.
bool openOutput (const RenderOptions& options, PluginSession& session, int64_t totalFrames, FILE* wavStream,
                 Pelmora::render::WavWriter& wav, ToolFailure& failure)
{
    std::string error;
    const int channels = outputChannelCount (session);
    const bool opened = options.toStandardOutput ()
                            ? wav.openStream (wavStream, kStandardOutputName, channels, options.sampleRate,
                                              options.sampleFormat, totalFrames, error)
                            : wav.open (options.outputPath, channels, options.sampleRate, options.sampleFormat, error);
    if (!opened)
        failure = wavFailure (wav, error);
    return opened;
}

// A render without notes is silence whatever the instrument: refused before
// it starts, unless asked for.
bool checkHasNotes (const PlaybackPlan& plan, const MidiSequence& file, const RenderOptions& options,
                    ToolFailure& failure)
{
    // The notes are counted in the planned playback and not in the file, since the plan may have
    // left drum notes out. The count for the file then picks the wording: no notes at all, or none
    // but drum notes.
    if (Pelmora::render::noteCount (plan.playback) > 0)
        return true;
    std::string what = Pelmora::render::noteCount (file) == 0
                           ? sourceName (options, true) + " has no notes"
                           : sourceName (options, true) +
                                 "'s only notes are drum notes on channel 10, which the instrument does not play";
    if (file.cutShort)
        what += " (the file is cut short)";
    if (options.allowSilent)
    {
        reportWarning (what + "; rendering silence as --allow-silent asks");
        return true;
    }
    failure = {kExitSilent, what + ": nothing to render (pass --allow-silent to write the silence)"};
    return false;
}

// Everything from the instance's creation to the closed WAV file. The state
// is saved once processing has stopped (not after an interruption); a
// failure there leaves result complete and sets stateFailure only.
bool render (const VST3::Hosting::PluginFactory& factory, const VST3::Hosting::ClassInfo& classInfo,
             const RenderOptions& options, FILE* wavStream, const MidiSequence& sequence, PlaybackPlan& plan,
             RenderResult& result, ToolFailure& failure, ToolFailure& stateFailure)
{
    // Declared before everything that uses the instance, and so destroyed after it: processing,
    // output and mapping table are gone before the session ends.
    PluginSession session;
    if (!session.open (factory, classInfo, failure) || !checkUnitLoaded (session, classInfo, options, failure))
        return false;

    // The state goes in before processing starts and before the settings are resolved, so these
    // are checked against the plug-in as the state left it.
    if (!options.loadStatePath.empty ())
    {
        std::string warning;
        if (!loadStateFile (session, options.loadStatePath, warning, failure))
            return false;
        if (!warning.empty ())
            reportWarning (warning);
    }

    // The lookup given to the job refers to this table, so the table must live until the job has
    // run.
    const MidiMappingTable midiMapping (session.midiMapping ());
    plan = planPlayback (sequence, options.mpe, midiMapping, classInfo.name ());
    if (!checkHasNotes (plan, sequence, options, failure))
        return false;
    RenderJob job;
    // Points into the caller's plan, which must not be replaced while the job runs.
    job.sequence = &plan.playback;
    job.midiMapping = midiMapping.asLookup ();
    job.sampleRate = options.sampleRate;
    job.blockSize = options.blockSize;
    // The length comes from the file as read, not from the planned playback, so leaving events out
    // does not shorten the output. A 10 s file with 2 s of tail at 48000 Hz gives 576000 frames.
    job.totalFrames =
        Pelmora::render::framesForDuration (sequence.durationSeconds + options.tailSeconds, options.sampleRate);
    job.showProgress = options.verbosity != Verbosity::quiet;
    job.gain = static_cast<float> (options.gain);
    // Resolved before the output is opened, so a misspelt name or a value out of range ends the
    // render without touching an existing file.
    if (!resolveParameterSettings (session.controller (), options, job.initialValues, failure))
        return false;
    // Kept apart from the frames actually written, so that an interruption can report how much of
    // the whole was reached.
    result.plannedFrames = job.totalFrames;
    {
        // This block bounds the time the plug-in is processing: leaving it, also by an early
        // return, ends the processing before the state is saved or the session goes.
        ActiveProcessing processing (session);
        if (!processing.start ({job.sampleRate, job.blockSize}, failure))
            return false;

        Pelmora::render::WavWriter wav;
        // The order matters: the output is opened once processing has started, and the job runs
        // only with an open output.
        if (!openOutput (options, session, job.totalFrames, wavStream, wav, failure) ||
            !runRenderJob (session, job, wav, result, failure))
            return false;
        std::string error;
        // Written data may be buffered, so a full disk can first show at closing. A failure here
        // therefore fails the render even though the job succeeded.
        if (!wav.close (error))
        {
            failure = wavFailure (wav, error);
            return false;
        }
    }

    // The outcome is passed on in stateFailure instead of the return value, so the finished WAV
    // still gets its summary and silence check.
    if (!options.saveStatePath.empty () && result.interruptedBy == 0)
        saveStateFile (session, options.saveStatePath, stateFailure);
    return true;
}

// The cast comes before the division, which would otherwise drop the fraction: 66150 frames at
// 44100 Hz give "1.50 s" and not 1.
std::string seconds (int64_t frames, int sampleRate)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f s", static_cast<double> (frames) / sampleRate);
    return text;
}

// The part rendered before the signal stays in the output, and the message says how long it is.
// The exit code is derived from the signal.
int reportInterruption (const RenderOptions& options, const RenderResult& result)
{
    reportWarning (std::string ("interrupted by ") + signalName (result.interruptedBy) + ": wrote " +
                   seconds (result.frames, options.sampleRate) + " of " +
                   seconds (result.plannedFrames, options.sampleRate) + " to " + outputName (options) +
                   (options.saveStatePath.empty () ? "" : "; state not saved"));
    return interruptedExitCode (result.interruptedBy);
}

// A render that holds notes and came out silent fails (unless asked for);
// one that is silent for most of the time its notes play gets a warning.
bool checkSilence (const PlaybackPlan& plan, const RenderOptions& options, const RenderResult& result,
                   ToolFailure& failure)
{
    const auto findings = Pelmora::render::findSilence (plan.playback, result.windows, options.sampleRate,
                                                        plan.sharedControls, plan.zoneMasterReaches);
    const std::string cause = findings.likelyCause.empty () ? "" : " (" + findings.likelyCause + ")";
    if (findings.silentThroughout)
    {
        const std::string what = "the render of " + sourceName (options, true) +
                                 " is silent: " + std::to_string (findings.notes) +
                                 " notes, and below -80 dBFS throughout" + cause;
        if (options.allowSilent)
        {
            reportWarning (what + "; kept as --allow-silent asks");
            return true;
        }
        failure = {kExitSilent, what + "; pass --allow-silent to accept it"};
        return false;
    }
    // The first test is needed for both steps: with no windows that hold notes, 0 >= 0 would be
    // true and the percentage below would divide by zero.
    if (findings.windowsWithNotes > 0 &&
        static_cast<double> (findings.silentWindowsWithNotes) >=
            Pelmora::render::kMostlySilentShare * static_cast<double> (findings.windowsWithNotes))
    {
        // Multiplying first keeps the share from being cut to 0: 19 silent windows of 20 give 100
        // * 19 / 20 = 95.
        const auto percent = 100 * findings.silentWindowsWithNotes / findings.windowsWithNotes;
        reportWarning ("the render of " + sourceName (options, true) + " is mostly silent: below -80 dBFS for " +
                       std::to_string (percent) + " % of the time its notes play" + cause);
    }
    return true;
}

void printSummary (const RenderOptions& options, const PlaybackPlan& plan, const RenderResult& result)
{
    if (options.verbosity == Verbosity::quiet)
        return;
    Pelmora::render::RenderSummary summary;
    summary.outputPath = outputName (options);
    summary.frames = result.frames;
    summary.sampleRate = options.sampleRate;
    summary.peakLevel = result.levels.peak ();
    summary.rmsLevel = result.levels.rms ();
    summary.nonFiniteSamples = result.levels.nonFiniteSamples ();
    summary.wallSeconds = result.wallSeconds;
    summary.parameterChangesFromUnit = result.parameterChangesFromUnit;
    const bool verbose = options.verbosity == Verbosity::verbose;
    std::cout << Pelmora::render::formatSummary (summary, verbose ? Pelmora::render::SummaryDetail::full
                                                                  : Pelmora::render::SummaryDetail::brief)
              << "\n"
              << plan.modeLine << std::endl;
    // Empty when there is nothing to tell, and then no blank line is printed.
    if (const std::string ignored = Pelmora::render::formatIgnoredMessages (plan.ignored, verbose); !ignored.empty ())
        std::cout << ignored << std::endl;
    // The number of blocks is rounded up to count a shorter last one: 1000 frames in blocks of 512
    // give (1000 + 511) / 512 = 2.
    if (verbose)
        std::cout << "sent " << result.noteEventsSent << " note events and " << result.parameterPointsSent
                  << " parameter points in " << (result.frames + options.blockSize - 1) / options.blockSize
                  << " blocks" << std::endl;
}

} // namespace

// Returns the exit code for one source, having reported any failure itself. When several things
// went wrong, the order of the checks decides: a failed render first, then an interruption, then
// silence, and a state that could not be saved last.
int renderCommand (const VST3::Hosting::PluginFactory& factory, const VST3::Hosting::ClassInfo& classInfo,
                   const RenderOptions& options, FILE* wavStream)
{
    ToolFailure failure;
    MidiSequence sequence;
    if (!loadSequence (options, sequence, failure))
        return reportFailure (failure);

    announce (options, sequence, classInfo.name ());
    RenderResult result;
    PlaybackPlan plan;
    ToolFailure stateFailure;
    if (!render (factory, classInfo, options, wavStream, sequence, plan, result, failure, stateFailure))
        return reportFailure (failure);
    // Handled before the summary and the silence check, as a render cut off early could look
    // silent merely because its notes had not been reached.
    if (result.interruptedBy != 0)
        return reportInterruption (options, result);
    // Printed before the silence check, so the levels are shown even when that check fails the
    // render.
    printSummary (options, plan, result);
    if (!checkSilence (plan, options, result, failure))
        return reportFailure (failure);
    // Reached with a complete WAV: the exit code tells of the state file alone, and the audio is
    // kept.
    if (stateFailure.exitCode != kExitOk)
        return reportFailure (stateFailure);
    return kExitOk;
}

} // namespace Pelmora::render
