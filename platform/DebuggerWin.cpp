#include "Debugger.h"

#include <cstdio>
#include <mutex>
#include <string>

#include <windows.h>

#include "WinText.h"

namespace platform {

bool IsDebuggerAttached()
{
    return IsDebuggerPresent() != FALSE;
}

void DebugOutput(std::string_view text)
{
    if (!IsDebuggerAttached())
        return;
    OutputDebugStringW(WideFromUtf8(text).c_str());
}

void PrintGreenToConsole(std::string_view text)
{
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::fflush(stdout);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    bool console = out != INVALID_HANDLE_VALUE && out != nullptr && GetConsoleScreenBufferInfo(out, &info);
    if (console)
        SetConsoleTextAttribute(out, FOREGROUND_GREEN | FOREGROUND_INTENSITY);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    if (console)
        SetConsoleTextAttribute(out, info.wAttributes);
}

} // namespace platform
