// pelmora-render's main job: the MIDI file (or the demo phrase) rendered
// through one instance of the chosen class into a WAV file, with parameter
// values and the instance's state applied before and the state saved after
// when asked, and the summary line at the end.
#pragma once

#include "rendersupport/options.h"

#include "public.sdk/source/vst/hosting/module.h"

#include <cstdio>

namespace Pelmora::render {

// The exit code: kExitOk, the code of the failure that was reported, or
// interruptedExitCode () after a SIGINT or SIGTERM. wavStream is where the
// WAV stream goes when the output is "-" (options.toStandardOutput ()).
int renderCommand (const VST3::Hosting::PluginFactory& factory, const VST3::Hosting::ClassInfo& classInfo,
                   const Pelmora::render::RenderOptions& options, FILE* wavStream);

} // namespace Pelmora::render
