// Structural check of a Standard MIDI File before libsmf sees it.
//
// libsmf trusts chunk lengths and asserts on some malformed event streams
// (it reads past its buffer for a truncated track and aborts the process for
// others), so input from the command line never goes to it directly. The
// sanitizer walks every chunk and event with bounds checks and writes a
// canonical copy that holds only what the renderer uses: the header, and per
// track the channel messages (each with its own status byte, so no running
// status), the tempo changes and one End of Track, with delta times adjusted
// for what was left out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pelmora::render {

// Returns false with a one-line reason when the data is not a well-formed
// type 0 or type 1 file with metrical (pulses per quarter note) timing.
bool sanitizeStandardMidiFile (const unsigned char* data, size_t size,
                               std::vector<unsigned char>& canonical, std::string& error);

} // namespace pelmora::render
