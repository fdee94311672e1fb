#include "SharedLibrary.h"

#include <windows.h>

#include "WinText.h"

namespace platform {

void* LoadSharedLibrary(const std::string& name, std::string& error)
{
    // The program's folder and the system folder only, never the current directory.
    HMODULE library = LoadLibraryExW(WideFromUtf8(name).c_str(), nullptr,
        LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr)
        error = "cannot load " + name + " (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(library);
}

void* SharedLibrarySymbol(void* library, const char* name)
{
    if (library == nullptr)
        return nullptr;
    // The address as data: the caller gives it the function type it has.
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

} // namespace platform
