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

} // namespace platform
