/*
 * Terminal version of the console window calls: the core host's process id serves as the id, and
 * no window is shown, written to or read.
 */
#include "ConsoleWindow.h"

#include "Process.h"

namespace platform {

uint64_t OwnConsoleWindowId()
{
    return CurrentProcessId();
}

bool ConsoleHasOwnWindow()
{
    return false;
}

bool IsConsoleWindowVisible(uint64_t)
{
    return false;
}

void ShowConsoleWindow(uint64_t)
{
}

void HideConsoleWindow(uint64_t)
{
}

void WriteToOwnConsole(std::string_view)
{
}

int OwnConsoleKeyInput()
{
    return -1;
}

bool TakeOwnConsoleKeyPress()
{
    return false;
}

} // namespace platform
