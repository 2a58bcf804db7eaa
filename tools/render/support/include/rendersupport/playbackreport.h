// What the summary says about the notes and messages of a render beyond
// its levels: what the instrument was given and ignored, and, for a render
// that came out silent, what the file shows as the likely reason.
#pragma once

#include "rendersupport/hostmessages.h"
#include "rendersupport/midievent.h"
#include "rendersupport/mpemode.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Pelmora::render {

// Messages of the file that do nothing in the instrument: it is one patch,
// not a General MIDI set.
struct IgnoredMessages
{
    int64_t programChanges = 0;
    int64_t drumNotes = 0; // left out on channel 10 of an ordinary file
    int64_t systemExclusive = 0;
    int64_t polyPressure = 0;
    // Control changes, pressure and bend the plug-in's MIDI mapping does not
    // take, by VST3 controller number.
    std::array<int64_t, kControllerPitchBend + 1> controllers {};

    int64_t controllerMessages () const;
    int64_t total () const;
};

IgnoredMessages countIgnoredMessages (const MidiSequence& file, const PlaybackDrops& dropped,
                                      const MidiMappingLookup& lookup);

// "ignored by the instrument (one patch, not a General MIDI set): 12 program
// changes, 340 drum notes on channel 10, 3 SysEx, 25 controller messages";
// perKind adds each controller by number. Empty when nothing was ignored.
std::string formatIgnoredMessages (const IgnoredMessages& ignored, bool perKind);

// The level of a render in windows of a fixed length, to tell where it is
// silent.
class WindowedPeaks
{
public:
    static constexpr double kWindowSeconds = 0.05;

    // Room for totalFrames is reserved here: adding does not allocate.
    WindowedPeaks (double sampleRate = 48000.0, int64_t totalFrames = 0);
    void addPlanar (const float* const* channels, int channelCount, int64_t frameCount);

    int64_t windowFrames () const { return frames; }
    const std::vector<float>& peaks () const { return windowPeaks; }

private:
    int64_t frames;
    int64_t position = 0;
    std::vector<float> windowPeaks;
};

// Below this peak a render counts as silent: -80 dBFS.
constexpr double kSilenceThreshold = 1e-4;

struct SilenceFindings
{
    int64_t notes = 0;
    int64_t windowsWithNotes = 0;       // windows in which a note is held
    int64_t silentWindowsWithNotes = 0; // of those, below kSilenceThreshold
    bool silentThroughout = false;      // notes, and the whole render below it
    std::string likelyCause;            // what the file shows: "every note plays at channel volume 0"
};

// sharedControls: the plug-in folds every channel's controllers onto one
// set (the plain class), so the last volume on any channel is everyone's.
// zoneMasterReaches: channel 1's volume reaches the other channels (MPE).
SilenceFindings findSilence (const MidiSequence& playback, const WindowedPeaks& levels, double sampleRate,
                             bool sharedControls, bool zoneMasterReaches);

// A share of the note-holding windows at or above this is "mostly silent".
constexpr double kMostlySilentShare = 0.5;

} // namespace Pelmora::render
