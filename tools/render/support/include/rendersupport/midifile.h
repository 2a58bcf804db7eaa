// Reading Standard MIDI Files (type 0 and type 1) into a MidiSequence.
#pragma once

#include "rendersupport/midievent.h"

#include <cstddef>
#include <string>

namespace pelmora::render {

// Reads the file at path. On success fills sequence (events in seconds, the
// tempo map applied) and returns true; on failure returns false with a
// one-line reason in error that names the file. Never throws and never
// prints: the MIDI library's own warnings are caught while it reads.
bool readMidiFile (const std::string& path, MidiSequence& sequence, std::string& error);

// The same for a file already in memory; error carries the reason only.
bool readMidiData (const void* data, size_t size, MidiSequence& sequence, std::string& error);

} // namespace pelmora::render
