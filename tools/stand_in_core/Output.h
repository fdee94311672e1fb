#pragma once

#include <string>

namespace velmor::standin {

// Writes one whole line to standard output. Lines from the listeners, the controller and
// the sessions never interleave. Callers never pass the controller secret or a password.
void PrintLine(const std::string& line);

// The variable that names a file where every printed line is appended as well, for a test
// that cannot read the console the core writes to (a core started by the program's core
// host). The file also gets "exit <code>" when the core ends through NoteExit.
inline constexpr char kTranscriptVariable[] = "VELMOR_STAND_IN_TRANSCRIPT";

// Appends "exit <code>" to the transcript, if there is one.
void NoteExit(int code);

} // namespace velmor::standin
