// Reading Standard MIDI Files (type 0 and type 1) into a MidiSequence.
#pragma once

#include "rendersupport/midievent.h"

#include <cstddef>
#include <cstdio>
#include <string>

namespace Pelmora::render {

// Reads the file at path: a Standard MIDI File of type 0, 1 or 2 (its
// patterns played one after the other), with metrical or SMPTE timing, bare
// or wrapped in a RIFF RMID file. On success fills sequence (events in
// seconds, the tempo map applied) and returns true; on failure returns false
// with a one-line reason in error that names the file. A file that is damaged
// but holds music - cut short, or with a header whose track count is wrong -
// is read as far as it goes, and warning (when given) gets one line that
// names the file and says what was wrong; otherwise it is emptied. Never
// throws and never prints: the MIDI library's own warnings are caught while
// it reads.
bool readMidiFile (const std::string& path, MidiSequence& sequence, std::string& error,
                   std::string* warning = nullptr);

// The same for a stream that is already open (the standard input, say), read
// to its end; description names it in the messages ("MIDI file 'song.mid'").
bool readMidiStream (FILE* stream, const std::string& description, MidiSequence& sequence, std::string& error,
                     std::string* warning = nullptr);

// The same for a file already in memory; error and warning carry the
// reason only.
bool readMidiData (const void* data, size_t size, MidiSequence& sequence, std::string& error,
                   std::string* warning = nullptr);

} // namespace Pelmora::render
