/*
 * Appends a folder to an environment variable's folder list.
 */
#include "PathList.h"

#include "SystemInit.h"

namespace platform {

std::string PathListWith(const char* name, const std::string& folder)
{
#ifdef _WIN32
    constexpr char kListSeparator = ';';
#else
    constexpr char kListSeparator = ':';
#endif
    std::string list = EnvironmentValue(name).value_or(std::string());
    if (list.empty())
        return folder;
    // Example: PATH "/usr/bin" becomes "/usr/bin:/opt/x"; "/usr/bin:" gets no second separator.
    if (list.back() != kListSeparator)
        list += kListSeparator;
    return list + folder;
}

} // namespace platform
