// pelmora-render: a command-line VST3 host for the Pelmora bundle. It loads
// the bundle through the SDK's hosting classes and renders a Standard MIDI
// File, or the built-in demo phrase, through one plug-in instance into a
// WAV file; or it lists the bundle's classes or a class's parameters.
// See --help.

#include "bundleloader.h"
#include "bundlereport.h"
#include "defaultbundle.h"
#include "interruption.h"
#include "parameterlisting.h"
#include "pluginsession.h"
#include "rendercommand.h"
#include "toolfailure.h"

#include "rendersupport/options.h"

#include "pluginterfaces/vst/vsttypes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>

namespace {

using namespace Pelmora::render;

int listClasses (const VST3::Hosting::PluginFactory& factory, const std::string& bundlePath)
{
    std::cout << "bundle: " << bundlePath << "\n";
    printFactoryInfo (factory, std::cout);
    printClassInfos (factory, std::cout);
    return printInstanceProbes (factory, std::cout) ? kExitOk : kExitInstanceFailed;
}

int listParameters (const VST3::Hosting::PluginFactory& factory, const VST3::Hosting::ClassInfo& classInfo)
{
    PluginSession session;
    ToolFailure failure;
    if (!session.open (factory, classInfo, failure))
        return reportFailure (failure);
    printParameters (session.controller (), classInfo.name (), std::cout);
    return kExitOk;
}

// With the WAV stream on the standard output, everything else printed there
// (the tool's messages, whatever a plug-in prints) goes to the error stream
// instead: the stream gets a descriptor of its own, and descriptor 1
// becomes a copy of 2.
FILE* takeStandardOutputForWav (ToolFailure& failure)
{
    std::fflush (stdout);
    const int wavDescriptor = dup (STDOUT_FILENO);
    FILE* stream = wavDescriptor >= 0 ? fdopen (wavDescriptor, "wb") : nullptr;
    if (!stream || dup2 (STDERR_FILENO, STDOUT_FILENO) < 0)
    {
        failure = {kExitOutputUnwritable, "cannot write the standard output"};
        return nullptr;
    }
    return stream;
}

// A WAV stream is binary: on a terminal it is noise, and a MIDI file is not
// typed in. Both are refused before anything loads.
std::optional<ToolFailure> terminalRefusal (const RenderOptions& options)
{
    if (options.toStandardOutput () && isatty (STDOUT_FILENO))
        return ToolFailure {kExitUsage, "-o - writes a WAV stream, and the standard output is a terminal; pipe it "
                                        "(-o - | aplay) or name a file (-o song.wav)"};
    for (const RenderFile& file : options.files)
        if (file.midiPath == kStandardInputPath && isatty (STDIN_FILENO))
            return ToolFailure {kExitUsage, "- reads the MIDI file from the standard input, which is a terminal; "
                                            "pipe one in (- < song.mid)"};
    return std::nullopt;
}

// Failures that would come again for every further file.
bool endsTheRun (int exitCode)
{
    return exitCode == kExitInstanceFailed || exitCode == kExitRenderFailed || exitCode == kExitStateFileFailed ||
           exitCode == kExitNoUnit || exitCode == kExitParameterRejected;
}

// The reader of the messages went away (`pelmora-render *.mid | head -1`):
// a write to the standard output failed, and it is a pipe.
bool messageReaderGone ()
{
    std::cout.flush ();
    struct stat output
    {
    };
    return !std::cout && fstat (STDOUT_FILENO, &output) == 0 && S_ISFIFO (output.st_mode);
}

// Each file in turn, each with its own instance, announcement and summary.
// A file that fails is reported and the next one renders; the exit code is
// the first failure's. An interruption or a closed pipe ends the run, after
// the file in hand.
int renderFiles (const VST3::Hosting::PluginFactory& factory, const VST3::Hosting::ClassInfo& classInfo,
                 const RenderOptions& options, FILE* wavStream)
{
    int firstFailure = kExitOk;
    size_t failed = 0;
    for (const RenderFile& file : options.files)
    {
        const int exitCode = renderCommand (factory, classInfo, options.forFile (file), wavStream);
        if (interruptionSignal () != 0 || exitCode == kExitPipeClosed)
            return exitCode;
        if (messageReaderGone ())
            return kExitPipeClosed;
        if (exitCode == kExitOk)
            continue;
        ++failed;
        if (firstFailure == kExitOk)
            firstFailure = exitCode;
        if (endsTheRun (exitCode))
            break;
    }
    if (failed > 0 && options.files.size () > 1)
        reportWarning (std::to_string (failed) + " of " + std::to_string (options.files.size ()) +
                       " MIDI files failed");
    return firstFailure;
}

} // namespace

int main (int argc, char* argv[])
{
    const auto parsed = Pelmora::render::parseOptions (
        argc, argv, defaultBundlePath (PELMORA_BUNDLE_PATH, PELMORA_RENDER_BUILD_FOLDER));
    if (parsed.outcome == Pelmora::render::ParseOutcome::help)
    {
        std::cout << Pelmora::render::usageText (kProgramName);
        return kExitOk;
    }
    if (parsed.outcome == Pelmora::render::ParseOutcome::version)
    {
        std::cout << kProgramName << " " << PELMORA_VERSION << " (built with the SDK of "
                  << Steinberg::Vst::SDKVersionString << ")\n";
        return kExitOk;
    }
    if (parsed.outcome == Pelmora::render::ParseOutcome::error)
        return reportFailure ({kExitUsage, parsed.error});
    const auto& options = parsed.options;
    const bool rendering = !options.listClasses && !options.listParameters;
    if (const auto refusal = rendering ? terminalRefusal (options) : std::nullopt)
        return reportFailure (*refusal);

    ToolFailure failure;
    const auto module = loadBundle (options.bundlePath, failure);
    if (!module)
        return reportFailure (failure);
    const auto& factory = module->getFactory ();
    if (options.listClasses)
        return listClasses (factory, options.bundlePath);

    const auto classInfo = findAudioClass (factory, options.className, options.bundlePath, failure);
    if (!classInfo)
        return reportFailure (failure);
    if (options.listParameters)
        return listParameters (factory, *classInfo);

    FILE* wavStream = nullptr;
    if (options.toStandardOutput ())
    {
        wavStream = takeStandardOutputForWav (failure);
        if (!wavStream)
            return reportFailure (failure);
    }
    installInterruptionHandlers ();
    const int exitCode = renderFiles (factory, *classInfo, options, wavStream);
    if (wavStream)
        std::fclose (wavStream);
    if (exitCode == kExitPipeClosed)
        endByClosedPipe ();
    return exitCode;
}
