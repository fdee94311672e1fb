#include "SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

void* LoadSharedLibrary(const std::string& name, std::string& error)
{
    // Local: the library's symbols resolve only through SharedLibrarySymbol, and nothing
    // of it can stand in for a symbol of the program or of a library loaded later.
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "cannot load " + name;
    }
    return library;
}

void* SharedLibrarySymbol(void* library, const char* name)
{
    return library != nullptr ? dlsym(library, name) : nullptr;
}

} // namespace platform
