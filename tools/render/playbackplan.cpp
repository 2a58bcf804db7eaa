/*
 * Decides how a file is played and words the result for the summary. planPlayback weighs the
 * file's MPE evidence against the user's choice and the plug-in's MIDI mapping, derives the
 * changes to make, and builds the event sequence from them.
 */
#include "playbackplan.h"

#include "rendersupport/options.h"

namespace Pelmora::render {

using Pelmora::render::MpeChoice;

namespace {

// Whether two channels' pitch bends drive one parameter.
bool foldsChannels (const MidiMappingTable& mapping)
{
    // Channels 1 and 2 stand for all the others. Both must be mapped, so a plug-in that maps no
    // pitch bend does not count as folding its channels.
    uint32_t first = 0;
    uint32_t second = 0;
    return mapping.lookup (0, Pelmora::render::kControllerPitchBend, first) &&
           mapping.lookup (1, Pelmora::render::kControllerPitchBend, second) && first == second;
}

} // namespace

PlaybackPlan planPlayback (const Pelmora::render::MidiSequence& file, MpeChoice choice,
                           const MidiMappingTable& mapping, const std::string& className)
{
    PlaybackPlan plan;
    plan.sharedControls = foldsChannels (mapping);
    const auto decision = Pelmora::render::decideMpeMode (Pelmora::render::gatherMpeEvidence (file), choice);

    Pelmora::render::PlaybackChanges changes;
    // In MPE, channel 10 can be a member channel with ordinary notes, so its notes stay in when
    // the file plays as MPE.
    changes.leaveOutDrums = !decision.playAsMpe;
    // With one set of controls for every channel, the zones must stay on for
    // that set to reach every note; only an explicit --mpe off turns them off.
    changes.zonesOff = !decision.playAsMpe && !(plan.sharedControls && choice == MpeChoice::automatic);
    plan.zoneMasterReaches = !changes.zonesOff;

    Pelmora::render::PlaybackDrops dropped;
    // This call fills dropped, which the count of ignored messages and the last part of the mode
    // line read, so it has to come before both.
    plan.playback = Pelmora::render::playbackSequence (file, changes, dropped);
    plan.ignored = Pelmora::render::countIgnoredMessages (file, dropped, mapping.asLookup ());

    plan.modeLine = std::string ("MPE: ") + (decision.playAsMpe ? "on" : "off") + " (" + decision.reason + ")";
    if (changes.zonesOff)
        plan.modeLine += ": zones turned off before the first event, every channel plays on its own";
    else if (!decision.playAsMpe)
        plan.modeLine += ": channel 1 stays the master of every channel";
    if (plan.sharedControls)
        plan.modeLine += "; \"" + className +
                         "\" folds every channel's controls onto channel 1's, for each channel's " +
                         "own use --class \"" + Pelmora::render::kDefaultClassName + "\"";
    if (dropped.configurationMessages > 0)
        plan.modeLine += "; the file's " + std::to_string (dropped.configurationMessages) +
                         " MPE Configuration Message(s) left out";
    return plan;
}

} // namespace Pelmora::render
