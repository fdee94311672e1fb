#pragma once

#include <optional>
#include <string>
#include <vector>

// Process-wide set-up calls the program makes at start and end. OLE and WinSock need no
// set-up here; the calls stay so the start-up order reads the same on every system.
namespace platform {

void OleInitialize();
void OleUninitialize();
void WinSockStartup();
void WinSockCleanup();

// The program's arguments after its name, in UTF-8: main's own here; on Windows read again
// from the process's UTF-16 command line, as main's are in the system's code page there.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// A variable of the process environment (UTF-8; read as UTF-16 on Windows), or nothing
// when it is not set.
std::optional<std::string> EnvironmentValue(const char* name);

} // namespace platform
