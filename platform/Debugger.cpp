#include "Debugger.h"

#include "Descriptors.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

#include <unistd.h>

namespace platform {

bool IsDebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            size_t i = line.find_first_not_of(" \t", 10);
            return i != std::string::npos && line[i] != '0';
        }
    }
    return false;
}

namespace {
std::mutex g_outputLock;

} // namespace

void DebugOutput(std::string_view text)
{
    if (!IsDebuggerAttached())
        return;
    std::lock_guard lock(g_outputLock);
    WriteAll(STDERR_FILENO, text);
}

void PrintGreenToConsole(std::string_view text)
{
    std::lock_guard lock(g_outputLock);
    std::fflush(stdout);
    bool tty = isatty(STDOUT_FILENO) == 1;
    if (tty)
        WriteAll(STDOUT_FILENO, "\x1b[32m");
    WriteAll(STDOUT_FILENO, text);
    if (tty)
        WriteAll(STDOUT_FILENO, "\x1b[0m");
}

} // namespace platform
