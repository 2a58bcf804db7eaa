/*
 * Turns the bytes of a Standard MIDI File into a MidiSequence of timed channel events. A path is
 * opened and handed on as a stream, the stream is gathered in memory, and the bytes go through the
 * sanitizer and then libsmf, whose events are converted one at a time. Each reader returns false
 * with a reason in error, and the sequence is then empty. The two outer readers put "cannot read"
 * and the description in front of that reason.
 */
#include "rendersupport/midifile.h"

#include "smfsanitizer.h"

#include <smf.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace Pelmora::render {
namespace {

// libsmf takes the buffer length as an int; no real MIDI file comes near.
constexpr size_t kMaximumFileSize = size_t {64} * 1024 * 1024;
constexpr double kBytesPerMebibyte = 1024.0 * 1024.0;

// "too large: 70.2 MiB, the limit is 64 MiB", or without the size when the
// reading stopped at the limit.
std::string tooLarge (size_t size, bool sizeKnown)
{
    // Holds even the longest size_t: 2^64 bytes print as 17592186044416.0 MiB. snprintf would cut
    // the text rather than overrun it.
    char text[96];
    const double limit = static_cast<double> (kMaximumFileSize) / kBytesPerMebibyte;
    if (sizeKnown)
        std::snprintf (text, sizeof (text), "too large: %.1f MiB, the limit is %.0f MiB",
                       static_cast<double> (size) / kBytesPerMebibyte, limit);
    else
        std::snprintf (text, sizeof (text), "too large: more than the limit of %.0f MiB", limit);
    return text;
}

constexpr const char* kLibsmfLogDomain = "libsmf";

// While alive, catches everything libsmf logs through GLib (g_critical and
// g_warning on its own log domain), so that the tool's own error stays one
// line. The first message is kept as the reason.
class GlibLogCapture
{
public:
    // GLib keeps the address of this object and passes it back to handle, so the object has to
    // stay where it is until the destructor removes the handler.
    GlibLogCapture () { handlerId = g_log_set_handler (kLibsmfLogDomain, kAllLevels, &GlibLogCapture::handle, this); }
    ~GlibLogCapture () { g_log_remove_handler (kLibsmfLogDomain, handlerId); }
    // A copy would remove the same handler id a second time, while GLib went on writing into the
    // first object.
    GlibLogCapture (const GlibLogCapture&) = delete;
    GlibLogCapture& operator= (const GlibLogCapture&) = delete;

    const std::string& firstMessage () const { return first; }

private:
    // The two flags are needed beside the level mask: without them GLib would not pass fatal
    // messages, or those logged from within a log handler, to this handler.
    static constexpr GLogLevelFlags kAllLevels =
        static_cast<GLogLevelFlags> (G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);

    static void handle (const gchar*, GLogLevelFlags, const gchar* message, gpointer self)
    {
        auto* capture = static_cast<GlibLogCapture*> (self);
        // An empty first means that nothing is kept yet, so an empty message does not block a
        // later one that has text.
        if (capture->first.empty () && message)
            capture->first = message;
    }

    guint handlerId = 0;
    std::string first;
};

struct SmfDeleter
{
    // Frees the tracks and events too, so an event pointer taken from the smf must not outlive it.
    void operator() (smf_t* smf) const { smf_delete (smf); }
};

// Converts one channel voice message; returns false for anything else.
bool toMidiEvent (const unsigned char* bytes, int length, double timeSeconds, MidiEvent& event)
{
    // Even the shortest channel message has a status byte and one data byte, and both are read
    // below.
    if (length < 2)
        return false;
    const unsigned char kind = bytes[0] & 0xF0;
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
    // messages two.
    const bool twoDataBytes = kind != 0xC0 && kind != 0xD0;
    if (twoDataBytes && length < 3)
        return false;
    // The mask keeps the data within 0 to 127 even when a byte has its top bit set.
    const auto first = static_cast<uint8_t> (bytes[1] & 0x7F);
    const auto second = static_cast<uint8_t> (twoDataBytes ? bytes[2] & 0x7F : 0);

    // The event is filled in before its kind is known; when the result is false, the caller drops
    // it.
    event.timeSeconds = std::max (timeSeconds, 0.0);
    event.channel = bytes[0] & 0x0F;
    event.data1 = first;
    event.value = second;
    switch (kind)
    {
        case 0x80: event.kind = MidiEventKind::noteOff; return true;
        case 0x90:
            event.kind = second != 0 ? MidiEventKind::noteOn : MidiEventKind::noteOff;
            // MIDI 1.0 reads a note-on of velocity 0 as a note-off of velocity 64.
            event.value = second != 0 ? second : kDefaultReleaseVelocity;
            return true;
        case 0xA0: event.kind = MidiEventKind::polyPressure; return true;
        case 0xB0: event.kind = MidiEventKind::controlChange; return true;
        case 0xD0:
            event.kind = MidiEventKind::channelPressure;
            event.data1 = 0;
            event.value = first;
            return true;
        case 0xE0:
            event.kind = MidiEventKind::pitchBend;
            event.data1 = 0;
            // The low seven bits come first: bytes 0x00 0x40 give 64 << 7 = 8192, the centre of
            // the 0 to 16383 range.
            event.value = static_cast<uint16_t> (first | (second << 7));
            return true;
        case 0xC0:
            event.kind = MidiEventKind::programChange;
            event.value = 0;
            return true;
        default: return false;
    }
}

} // namespace

// The sequence and the warning are cleared first, so nothing from an earlier call survives a
// failure. What the sanitizer says about damage reaches the warning only when the reading
// succeeds.
bool readMidiData (const void* data, size_t size, MidiSequence& sequence, std::string& error, std::string* warning)
{
    sequence = MidiSequence ();
    if (warning)
        warning->clear ();
    if (size > kMaximumFileSize)
    {
        error = "MIDI file " + tooLarge (size, true);
        return false;
    }
    std::vector<unsigned char> canonical;
    std::string damage;
    SanitizerFindings findings;
    if (!sanitizeStandardMidiFile (static_cast<const unsigned char*> (data), size, canonical, error, damage, findings))
        return false;

    // Set up before the load so that its messages are caught, and declared before smf so that it
    // is destroyed after it and still listens during smf_delete.
    GlibLogCapture capture;
    std::unique_ptr<smf_t, SmfDeleter> smf (smf_load_from_memory (canonical.data (),
                                                                  static_cast<int> (canonical.size ())));
    if (!smf)
    {
        error = "malformed MIDI file";
        if (!capture.firstMessage ().empty ())
            error += ": " + capture.firstMessage ();
        return false;
    }

    double lastTime = 0.0;
    while (smf_event_t* smfEvent = smf_get_next_event (smf.get ()))
    {
        // Tempo changes are metadata, but libsmf has already worked them into time_seconds, so
        // nothing is lost by passing over them.
        if (smf_event_is_metadata (smfEvent) || smf_event_is_sysex (smfEvent))
            continue;
        MidiEvent event;
        if (!toMidiEvent (smfEvent->midi_buffer, smfEvent->midi_buffer_length, smfEvent->time_seconds, event))
            continue;
        sequence.events.push_back (event);
        lastTime = std::max (lastTime, event.timeSeconds);
    }
    // libsmf hands the tracks' events over merged in time order; a stable
    // sort only guards that, keeping the file's order for equal times.
    std::stable_sort (sequence.events.begin (), sequence.events.end (),
                      [] (const MidiEvent& a, const MidiEvent& b) { return a.timeSeconds < b.timeSeconds; });
    // A track may end after its last channel event: with a last note-off at 8 s and the end of the
    // track at 10 s, the duration is 10 s.
    sequence.durationSeconds = std::max (smf_get_length_seconds (smf.get ()), lastTime);
    sequence.systemExclusive = findings.systemExclusive;
    sequence.cutShort = findings.cutShort;
    if (warning)
        *warning = std::move (damage);
    return true;
}

bool readMidiStream (FILE* stream, const std::string& description, MidiSequence& sequence, std::string& error,
                     std::string* warning)
{
    sequence = MidiSequence ();
    const auto fail = [&] (const std::string& reason) {
        error = "cannot read " + description + ": " + reason;
        return false;
    };

    std::vector<unsigned char> contents;
    unsigned char chunk[64 * 1024];
    for (;;)
    {
        const size_t count = std::fread (chunk, 1, sizeof (chunk), stream);
        contents.insert (contents.end (), chunk, chunk + count);
        // Checked after every chunk, so an endless stream is given up at most one chunk past the
        // limit. Its full size is not known then.
        if (contents.size () > kMaximumFileSize)
            return fail (tooLarge (contents.size (), false));
        if (count < sizeof (chunk))
            break;
    }
    // A short count ends the loop at the end of the stream and on a read error alike; ferror tells
    // them apart.
    if (std::ferror (stream))
        return fail (std::strerror (errno));

    std::string reason;
    if (!readMidiData (contents.data (), contents.size (), sequence, reason, warning))
        return fail (reason);
    if (warning && !warning->empty ())
        *warning = description + " " + *warning;
    return true;
}

bool readMidiFile (const std::string& path, MidiSequence& sequence, std::string& error, std::string* warning)
{
    const std::string description = "MIDI file '" + path + "'";
    std::unique_ptr<FILE, int (*) (FILE*)> file (std::fopen (path.c_str (), "rb"), &std::fclose);
    if (!file)
    {
        // This failure comes before readMidiStream could clear the sequence.
        sequence = MidiSequence ();
        error = "cannot read " + description + ": " + std::strerror (errno);
        return false;
    }
    return readMidiStream (file.get (), description, sequence, error, warning);
}

} // namespace Pelmora::render
