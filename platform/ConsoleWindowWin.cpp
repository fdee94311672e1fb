/*
 * Windows version. A reported id is the console's window handle carried in 64 bits, and WindowOf
 * turns it back to show, hide or test it. Text goes out through a fresh CONOUT$ handle on each
 * call. The input handle is opened once and shared by the flush after writing, the descriptor
 * handed out for waiting, and the key-press check.
 */
#include "platform/ConsoleWindow.h"

#include <windows.h>

#include "WinHandles.h"
#include "WinText.h"

namespace platform {

namespace {

HWND WindowOf(uint64_t window)
{
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
}

// The console's input, opened once and kept for the process's life (the core host's).
HANDLE ConsoleInput()
{
    // As a function-local static, this CreateFileW runs on the first call only. If it fails, every
    // later call sees INVALID_HANDLE_VALUE and key input stays off.
    static const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, 0, nullptr);
    return input;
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

void WriteToOwnConsole(std::string_view text)
{
    HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE)
        return;
    const std::wstring wide = WideFromUtf8(text);
    DWORD written = 0;
    WriteConsoleW(screen, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    CloseHandle(screen);
    // A key typed before the text was there is not the answer to it.
    if (ConsoleInput() != INVALID_HANDLE_VALUE)
        FlushConsoleInputBuffer(ConsoleInput());
}

int OwnConsoleKeyInput()
{
    return ConsoleInput() == INVALID_HANDLE_VALUE ? -1 : DescriptorOf(ConsoleInput());
}

bool TakeOwnConsoleKeyPress()
{
    HANDLE input = ConsoleInput();
    bool pressed = false;
    DWORD waiting = 0;
    // Drains every queued input event, up to 16 per read, so mouse, focus and key-up events are
    // consumed as well; only a key-down sets the result. The loop ends when no events remain or a
    // read fails.
    while (input != INVALID_HANDLE_VALUE && GetNumberOfConsoleInputEvents(input, &waiting) && waiting > 0) {
        INPUT_RECORD records[16];
        DWORD got = 0;
        if (!ReadConsoleInputW(input, records, 16, &got) || got == 0)
            break;
        for (DWORD i = 0; i < got; ++i)
            pressed = pressed || (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown);
    }
    return pressed;
}

} // namespace platform
