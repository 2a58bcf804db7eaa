// What a render plays: the file as MPE or with every channel on its own
// (rendersupport/mpemode.h), as the plug-in's MIDI mapping and --mpe make
// it, and the summary's lines about it.
#pragma once

#include "midimappingtable.h"

#include "rendersupport/midievent.h"
#include "rendersupport/mpemode.h"
#include "rendersupport/playbackreport.h"

#include <string>

namespace Pelmora::render {

struct PlaybackPlan
{
    Pelmora::render::MidiSequence playback; // the events the render sends
    std::string modeLine;                   // "MPE: off (...)", for the summary
    Pelmora::render::IgnoredMessages ignored;
    // The plug-in folds every channel's controllers onto channel 1's (the
    // plain class): one set of controls for every note.
    bool sharedControls = false;
    // Channel 1's controls reach the notes of the other channels.
    bool zoneMasterReaches = false;
};

PlaybackPlan planPlayback (const Pelmora::render::MidiSequence& file, Pelmora::render::MpeChoice choice,
                           const MidiMappingTable& mapping, const std::string& className);

} // namespace Pelmora::render
