// pelmora-render's main job: the MIDI file (or the demo phrase) rendered
// through one instance of the chosen class into a WAV file, with the
// instance's state loaded before and saved after when asked, and the
// summary line at the end.
#pragma once

#include "rendersupport/options.h"

#include "public.sdk/source/vst/hosting/module.h"

namespace PelmoraRender {

// The exit code: kExitOk, or the code of the failure that was reported.
int renderCommand (const VST3::Hosting::PluginFactory& factory, const VST3::Hosting::ClassInfo& classInfo,
                   const pelmora::render::RenderOptions& options);

} // namespace PelmoraRender
