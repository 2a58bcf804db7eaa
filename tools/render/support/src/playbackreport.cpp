/*
 * Turns a played MIDI sequence and the rendered audio into report material: a sentence on messages
 * that had no effect, and findings on silence. Counting goes through the event list once and fills
 * an IgnoredMessages, which is then formatted as text. For silence, WindowedPeaks must first have
 * received the rendered blocks in order; findSilence then replays the events against those peaks,
 * with ChannelLevels tracking volume and expression on the way, to see which windows should have
 * sounded and to suggest a cause.
 */
#include "rendersupport/playbackreport.h"

#include <algorithm>
#include <cmath>

namespace Pelmora::render {
namespace {

constexpr uint8_t kVolumeController = 7;
constexpr uint8_t kExpressionController = 11;
constexpr int kChannels = 16;

std::string counted (int64_t count, const char* one, const char* many)
{
    return std::to_string (count) + " " + (count == 1 ? one : many);
}

std::string controllerName (size_t controller)
{
    if (controller == static_cast<size_t> (kControllerAfterTouch))
        return "channel pressure";
    if (controller == static_cast<size_t> (kControllerPitchBend))
        return "pitch bend";
    return "controller " + std::to_string (controller);
}

// The channels' volume and expression as the file has set them so far, and
// whether a note played now would be heard at all.
class ChannelLevels
{
public:
    // Both levels start at the maximum, so a channel the file never sets counts as audible.
    ChannelLevels (bool sharedControls, bool zoneMasterReaches)
    : shared (sharedControls), masterReaches (zoneMasterReaches)
    {
        volume.fill (kMidiDataMaximum);
        expression.fill (kMidiDataMaximum);
    }

    // With shared controls every volume change lands in slot 0, whichever channel sent it, while
    // expression stays per channel. audible reads the slots the same way, so the two must change
    // together.
    void follow (const MidiEvent& event)
    {
        if (event.kind != MidiEventKind::controlChange)
            return;
        const size_t channel = event.channel & 0x0F;
        if (event.data1 == kVolumeController)
            (shared ? volume[0] : volume[channel]) = event.value;
        else if (event.data1 == kExpressionController)
            expression[channel] = event.value;
    }

    // A note needs nonzero volume and expression of its own and, when the zone master reaches it,
    // on channel index 0 too. For example, expression 0 on index 0 then mutes a note on index 5
    // whose own levels are at maximum.
    bool audible (uint8_t eventChannel) const
    {
        const size_t channel = shared ? 0 : eventChannel & 0x0F;
        const bool own = volume[channel] > 0 && expression[eventChannel & 0x0F] > 0;
        const bool master = !masterReaches || (volume[0] > 0 && expression[0] > 0);
        return own && master;
    }

private:
    bool shared;
    bool masterReaches;
    std::array<uint16_t, kChannels> volume {};
    std::array<uint16_t, kChannels> expression {};
};

} // namespace

int64_t IgnoredMessages::controllerMessages () const
{
    int64_t sum = 0;
    for (int64_t count : controllers)
        sum += count;
    return sum;
}

int64_t IgnoredMessages::total () const
{
    return programChanges + drumNotes + systemExclusive + polyPressure + controllerMessages ();
}

// Drum notes and SysEx are taken over from counts made earlier, as neither is counted from the
// events here.
IgnoredMessages countIgnoredMessages (const MidiSequence& file, const PlaybackDrops& dropped,
                                      const MidiMappingLookup& lookup)
{
    IgnoredMessages ignored;
    ignored.drumNotes = dropped.drumNotes;
    ignored.systemExclusive = file.systemExclusive;
    for (const MidiEvent& event : file.events)
    {
        switch (event.kind)
        {
            case MidiEventKind::programChange: ++ignored.programChanges; break;
            case MidiEventKind::polyPressure: ++ignored.polyPressure; break;
            case MidiEventKind::controlChange:
            case MidiEventKind::channelPressure:
            case MidiEventKind::pitchBend:
            {
                const int16_t controller = vstControllerNumber (event);
                uint32_t paramId = 0;
                const auto channel = static_cast<int16_t> (event.channel & 0x0F);
                // A controller is ignored when the lookup finds no parameter for it; the parameter
                // id itself is not used. With an empty lookup every controller message counts, and
                // a negative number is left out because it cannot index the array.
                if (controller >= 0 && (!lookup || !lookup (channel, controller, paramId)))
                    ++ignored.controllers[static_cast<size_t> (controller)];
                break;
            }
            case MidiEventKind::noteOn:
            case MidiEventKind::noteOff: break;
        }
    }
    return ignored;
}

// Returns an empty string when nothing was ignored, so a caller can test for that instead of the
// counts.
std::string formatIgnoredMessages (const IgnoredMessages& ignored, bool perKind)
{
    if (ignored.total () == 0)
        return {};
    std::string parts;
    const auto add = [&parts] (const std::string& part) { parts += (parts.empty () ? "" : ", ") + part; };
    if (ignored.programChanges > 0)
        add (counted (ignored.programChanges, "program change", "program changes"));
    if (ignored.drumNotes > 0)
        add (counted (ignored.drumNotes, "drum note", "drum notes") + " on channel 10");
    if (ignored.systemExclusive > 0)
        add (std::to_string (ignored.systemExclusive) + " SysEx");
    if (ignored.polyPressure > 0)
        add (counted (ignored.polyPressure, "polyphonic pressure message", "polyphonic pressure messages"));
    if (const int64_t messages = ignored.controllerMessages (); messages > 0)
    {
        std::string part = counted (messages, "controller message", "controller messages") + " it does not follow";
        // The breakdown follows controller number order and leaves out zero counts, for example
        // "controller 1 ×3, controller 74 ×2".
        if (perKind)
        {
            std::string kinds;
            for (size_t controller = 0; controller < ignored.controllers.size (); ++controller)
                if (const int64_t count = ignored.controllers[controller]; count > 0)
                    kinds += (kinds.empty () ? "" : ", ") + controllerName (controller) + " ×" +
                             std::to_string (count);
            part += " (" + kinds + ")";
        }
        add (part);
    }
    return "ignored by the instrument (one patch, not a General MIDI set): " + parts;
}

// The window length is at least one frame, because it is used as a divisor here, in addPlanar and
// in findSilence.
WindowedPeaks::WindowedPeaks (double sampleRate, int64_t totalFrames)
: frames (std::max<int64_t> (static_cast<int64_t> (std::llround (kWindowSeconds * sampleRate)), 1))
{
    windowPeaks.reserve (static_cast<size_t> (std::max<int64_t> (totalFrames, 0) / frames + 1));
}

void WindowedPeaks::addPlanar (const float* const* channels, int channelCount, int64_t frameCount)
{
    // position carries on from call to call, so a window may span several blocks. It moves one
    // frame at a time, so at most one new window is needed per frame. Missing channels and
    // non-finite samples leave the peak as it is, but the frame still counts.
    for (int64_t i = 0; i < frameCount; ++i, ++position)
    {
        const auto window = static_cast<size_t> (position / frames);
        if (window >= windowPeaks.size ())
            windowPeaks.push_back (0.f);
        float& peak = windowPeaks[window];
        for (int c = 0; c < channelCount; ++c)
            if (channels && channels[c] && std::isfinite (channels[c][i]))
                peak = std::max (peak, std::fabs (channels[c][i]));
    }
}

SilenceFindings findSilence (const MidiSequence& playback, const WindowedPeaks& levels, double sampleRate,
                             bool sharedControls, bool zoneMasterReaches)
{
    SilenceFindings findings;
    const std::vector<float>& peaks = levels.peaks ();
    std::vector<bool> holdsNotes (peaks.size (), false);
    // Times past the rendered audio give peaks.size (), one past the last window, so callers must
    // check the index before using it.
    const auto windowOf = [&] (double seconds) {
        const auto frame = static_cast<int64_t> (std::max (seconds, 0.0) * sampleRate);
        return std::min<size_t> (static_cast<size_t> (frame / levels.windowFrames ()), peaks.size ());
    };

    ChannelLevels channelLevels (sharedControls, zoneMasterReaches);
    int64_t inaudibleNotes = 0;
    std::array<int, kChannels> held {};
    std::array<double, kChannels> heldSince {};
    // Both end windows are included. With 100-frame windows at 1000 Hz, a note from 0.05 s to 0.25
    // s marks windows 0, 1 and 2.
    const auto markHeld = [&] (double from, double to) {
        for (size_t w = windowOf (from); w < peaks.size () && w <= windowOf (to); ++w)
            holdsNotes[w] = true;
    };
    for (const MidiEvent& event : playback.events)
    {
        // Levels are updated before the note is judged, so a note is measured against the changes
        // listed ahead of it.
        channelLevels.follow (event);
        const size_t channel = event.channel & 0x0F;
        if (event.kind == MidiEventKind::noteOn)
        {
            ++findings.notes;
            inaudibleNotes += channelLevels.audible (event.channel) ? 0 : 1;
            // Overlapping notes on a channel form one span: starts at 1 s and 2 s with ends at 3 s
            // and 4 s mark 1 s to 4 s once. A note-off with nothing held is ignored, which keeps
            // the count from going negative.
            if (held[channel]++ == 0)
                heldSince[channel] = event.timeSeconds;
        }
        else if (event.kind == MidiEventKind::noteOff && held[channel] > 0 && --held[channel] == 0)
            markHeld (heldSince[channel], event.timeSeconds);
    }
    // Notes without a note-off are taken to last until the end of the sequence.
    for (size_t channel = 0; channel < held.size (); ++channel)
        if (held[channel] > 0)
            markHeld (heldSince[channel], playback.durationSeconds);

    bool anyLoud = false;
    for (size_t w = 0; w < peaks.size (); ++w)
    {
        const bool silent = peaks[w] < kSilenceThreshold;
        anyLoud = anyLoud || !silent;
        if (!holdsNotes[w])
            continue;
        ++findings.windowsWithNotes;
        findings.silentWindowsWithNotes += silent ? 1 : 0;
    }
    // Loudness in any window counts here, even one where no note is held, such as a release tail.
    findings.silentThroughout = findings.notes > 0 && !anyLoud;

    if (findings.notes == 0)
        findings.likelyCause = "the file has no notes";
    else if (inaudibleNotes == findings.notes)
        findings.likelyCause = "every note plays on a channel at volume or expression 0";
    else if (inaudibleNotes > 0)
        findings.likelyCause = counted (inaudibleNotes, "note plays", "notes play") +
                               " on a channel at volume or expression 0";
    if (playback.cutShort)
        findings.likelyCause += (findings.likelyCause.empty () ? "" : "; ") + std::string ("the file is cut short");
    return findings;
}

} // namespace Pelmora::render
