#pragma once

#include "CoreConfig.h"

#include <set>
#include <string>

namespace velmor::standin {

// Reads and checks a configuration the way a core of the family does: unknown keys are
// ignored, everything the core would use must be valid. Relative provider paths are below
// `home`. Throws ConfigError with the reason; nothing is half-applied because nothing is
// applied here at all.
CoreConfig LoadConfigFile(const std::string& path, const std::string& home);
CoreConfig ParseConfigText(const std::string& text, const std::string& home);

// The family's values of "mode" and "log-level", in lower case (they are read case-blind).
const std::set<std::string>& Modes();
const std::set<std::string>& LogLevels();

} // namespace velmor::standin
