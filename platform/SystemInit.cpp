/*
 * OLE and WinSock need no set-up on this system, and arguments and environment come straight from
 * main and getenv.
 */
#include "SystemInit.h"

#include <cstdlib>

namespace platform {

void OleInitialize() {}
void OleUninitialize() {}
void WinSockStartup() {}
void WinSockCleanup() {}

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    // An argc of 0 gives an empty list.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

std::optional<std::string> EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

} // namespace platform
