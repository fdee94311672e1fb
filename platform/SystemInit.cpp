#include "SystemInit.h"

#include <cstdlib>

namespace platform {

void OleInitialize() {}
void OleUninitialize() {}
void WinSockStartup() {}
void WinSockCleanup() {}

std::optional<std::string> EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::string PathListWith(const char* name, const std::string& folder)
{
    constexpr char kListSeparator = ':';
    std::string list = EnvironmentValue(name).value_or(std::string());
    if (list.empty())
        return folder;
    if (list.back() != kListSeparator)
        list += kListSeparator;
    return list + folder;
}

} // namespace platform
