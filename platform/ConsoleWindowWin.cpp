#include "platform/ConsoleWindow.h"

#include <windows.h>

namespace platform {

namespace {

HWND WindowOf(uint64_t window)
{
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
}

} // namespace

uint64_t OwnConsoleWindowId()
{
    return reinterpret_cast<uintptr_t>(GetConsoleWindow());
}

bool ConsoleHasOwnWindow()
{
    return true;
}

bool IsConsoleWindowVisible(uint64_t window)
{
    return IsWindowVisible(WindowOf(window)) != FALSE;
}

void ShowConsoleWindow(uint64_t window)
{
    ShowWindow(WindowOf(window), SW_SHOW);
    SetForegroundWindow(WindowOf(window));
}

void HideConsoleWindow(uint64_t window)
{
    ShowWindow(WindowOf(window), SW_HIDE);
}

} // namespace platform
