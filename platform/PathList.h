#pragma once

#include <string>

namespace platform {

// The folder list of the environment variable `name` (such as PATH) with `folder` added at
// its end, after the system's list separator (':' here, ';' on Windows); the folder alone
// when the variable is unset or empty.
std::string PathListWith(const char* name, const std::string& folder);

} // namespace platform
