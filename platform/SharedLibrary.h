#pragma once

#include <string>

namespace platform {

// A shared library the program loads at run time, when a feature first needs it, instead
// of having the system's loader bring it in before the program starts. A library loaded
// so stays loaded until the process ends.

// Loads the library of that file name, found by the system's search rules. Null when it
// cannot be loaded; error then holds the system's reason.
void* LoadSharedLibrary(const std::string& name, std::string& error);

// The address of the symbol the library exports under that name; null when it has none.
void* SharedLibrarySymbol(void* library, const char* name);

} // namespace platform
