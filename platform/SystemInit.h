#pragma once

#include <optional>
#include <string>

// Process-wide set-up calls the program makes at start and end. OLE and WinSock need no
// set-up here; the calls stay so the start-up order reads the same on every system.
namespace platform {

void OleInitialize();
void OleUninitialize();
void WinSockStartup();
void WinSockCleanup();

// A variable of the process environment, or nothing when it is not set.
std::optional<std::string> EnvironmentValue(const char* name);

} // namespace platform
