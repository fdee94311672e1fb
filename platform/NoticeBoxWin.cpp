#include "platform/NoticeBox.h"

#include <cwchar>

#include <windows.h>

#include "TerminationSignals.h"

namespace platform {

namespace {

// How often a box that waits looks for a request to end the process.
constexpr UINT kTerminationPollMs = 100;

BOOL CALLBACK AnswerDialog(HWND window, LPARAM)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (std::wcscmp(name, L"#32770") == 0)
        PostMessageW(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

// Runs in the box's own message loop, on its thread.
void CALLBACK CheckTermination(HWND, UINT, UINT_PTR, DWORD)
{
    if (TerminationSignals::Descriptor() >= 0 && TerminationSignals::Take() != 0)
        EnumThreadWindows(GetCurrentThreadId(), AnswerDialog, 0);
}

} // namespace

bool ShowSystemNotice(const std::u16string& text)
{
    const std::wstring wide(text.begin(), text.end());
    const UINT_PTR timer = SetTimer(nullptr, 0, kTerminationPollMs, CheckTermination);
    MessageBoxW(GetForegroundWindow(), wide.c_str(), L"", MB_OK | MB_ICONINFORMATION);
    if (timer)
        KillTimer(nullptr, timer);
    return true;
}

} // namespace platform
