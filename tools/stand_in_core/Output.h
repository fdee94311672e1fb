#pragma once

#include <string>

namespace velmor::standin {

// Writes one whole line to standard output. Lines from the listeners, the controller and
// the sessions never interleave. Callers never pass the controller secret or a password.
void PrintLine(const std::string& line);

} // namespace velmor::standin
