// The component registry: finds the audio unit registered for a component
// description and instantiates it in process.
//
// Units come from two places. Units registered in process (a test's fakes,
// say) are looked up first, the latest registration winning. Installed
// units are shared libraries (*.so) found at run time in the search folders;
// each exports `AudioComponentRegisterUnits`, which registers its components
// with the registry it is given. A lookup that finds nothing in process
// loads the libraries of the search folders it has not loaded before (each
// once per process, never unloaded; one that fails to load or lacks the
// entry point is passed over in silence); installed units then rank by the
// order of their folders. The search folders are, in order: the folders
// listed in the environment variable PELMORA_AUDIOUNIT_PATH
// (colon-separated), then - unless PELMORA_AUDIOUNIT_DEFAULT_PATHS is "0" -
// the build tree's unit folder when this library itself runs from that
// build tree (so a fresh build is not shadowed by an older installed copy,
// and an installed copy never reaches into a build tree), then
// ~/.local/lib/pelmora/audiounits, /usr/local/lib/pelmora/audiounits and
// /usr/lib/pelmora/audiounits.
//
// Descriptions match as the platform's component search does: a zero type,
// subtype or manufacturer matches any, and flags are compared under the
// asked-for componentFlagsMask. Only in-process instantiation is offered:
// options asking for anything else give kAudioComponentErr_NotPermitted.
#pragma once

#include "platform/auaudiounit.h"

#include <functional>
#include <string>
#include <vector>

namespace Pelmora::platform {

using AudioUnitFactory =
    std::function<StrongRef<AUAudioUnit> (const AudioComponentDescription& description, StrongRef<NSError>* outError)>;

class AudioComponentRegistry
{
public:
    static AudioComponentRegistry& shared ();

    // Registers a component in process; returns a token for unregistering.
    int registerComponent (const AudioComponentDescription& description, const char* name, uint32_t version,
                           AudioUnitFactory factory);
    void unregisterComponent (int token);

    // Finds and instantiates: the unit, or null with an error saying why
    // (kAudioComponentErr_UnsupportedType when nothing is registered), or
    // what the factory gave. A factory that throws gives an error.
    StrongRef<AUAudioUnit> instantiate (const AudioComponentDescription& description, uint32_t options,
                                        StrongRef<NSError>* outError);

    std::vector<std::string> searchFolders () const;

    struct Impl;

private:
    AudioComponentRegistry ();
    Impl* impl;
};

} // namespace Pelmora::platform

// The entry point an installed unit library exports, by this name.
extern "C" {
typedef void AudioComponentRegisterUnitsFunction (Pelmora::platform::AudioComponentRegistry* registry);
}
#define PLATFORM_AUDIO_COMPONENT_ENTRY_NAME "AudioComponentRegisterUnits"
