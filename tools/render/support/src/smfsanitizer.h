// Structural check of a Standard MIDI File before libsmf sees it.
//
// libsmf trusts chunk lengths and asserts on some malformed event streams
// (it reads past its buffer for a truncated track and aborts the process for
// others), so input from the command line never goes to it directly. The
// sanitizer walks every chunk and event with bounds checks and writes a
// canonical copy that holds only what the renderer uses: the header, and per
// track the channel messages (each with its own status byte, so no running
// status), the tempo changes and one End of Track, with delta times adjusted
// for what was left out. The copy is always a type 0 or type 1 file with
// metrical timing: a type 2 file becomes one track of its patterns one after
// the other (each starting at 120 beats per minute unless it sets a tempo),
// SMPTE timing becomes pulses per quarter note at a fixed tempo, and an RMID
// file (a RIFF wrapper) gives up the file in its data chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Pelmora::render {

// What the copy leaves out or could not read, for the render's summary.
struct SanitizerFindings
{
    int64_t systemExclusive = 0; // system exclusive messages left out
    bool cutShort = false;       // the data ends inside a track
};

// Returns false with a one-line reason when the data is no MIDI file, or
// one broken inside its events. A file cut short keeps its events up to the
// cut, and a header whose track count differs from the tracks present is
// overruled by them; warning then says so in one line (and is empty
// otherwise).
bool sanitizeStandardMidiFile (const unsigned char* data, size_t size, std::vector<unsigned char>& canonical,
                               std::string& error, std::string& warning, SanitizerFindings& findings);

} // namespace Pelmora::render
