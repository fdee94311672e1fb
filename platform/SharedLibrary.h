#pragma once

#include <memory>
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

// Sets function to the function the library exports under that name (whose type the
// caller knows); false when it exports none.
template <class Function>
bool FindFunction(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(SharedLibrarySymbol(library, name));
    return function != nullptr;
}

// A table of the functions a caller takes from a library loaded at run time:
// VELMOR_FUNCTION_TABLE(Table, CALLS) declares struct Table with a pointer of the right
// type for every function CALLS(X) names as X(function), under the function's own name,
// and Table::Find(library), which sets them all from the library's exports.
#define VELMOR_FUNCTION_MEMBER(name) decltype(&::name) name = nullptr;
#define VELMOR_FUNCTION_FIND(name) found = ::platform::FindFunction(library, #name, name) && found;
#define VELMOR_FUNCTION_TABLE(Table, CALLS)   \
    struct Table final {                      \
        CALLS(VELMOR_FUNCTION_MEMBER)         \
        bool Find(void* library)              \
        {                                     \
            bool found = true;                \
            CALLS(VELMOR_FUNCTION_FIND)       \
            return found;                     \
        }                                     \
    }

// Loads the library and the table of its functions; null when the library cannot be
// loaded or lacks one of them, with the reason in error.
template <class Table>
std::unique_ptr<const Table> LoadFunctionTable(const std::string& name, std::string& error)
{
    void* library = LoadSharedLibrary(name, error);
    if (library == nullptr)
        return nullptr;
    auto table = std::make_unique<Table>();
    if (!table->Find(library)) {
        error = name + " lacks a function this program calls";
        return nullptr;
    }
    return table;
}

// The table of Table's functions from the named library, loaded on the first call for
// that table; null when it cannot be loaded. The table is never freed: a thread may still
// call through it while the process ends.
template <class Table>
const Table* FunctionTable(const std::string& name)
{
    static const Table* const loaded = [&name] {
        std::string error;
        return LoadFunctionTable<Table>(name, error).release();
    }();
    return loaded;
}

} // namespace platform
