#pragma once

// Windows only: finding a process's top-level windows from a test.
#include <string>

#include <windows.h>

namespace velmor::test {

// A top-level window of the process with this class (only a visible one when asked), looked
// for once; null when there is none.
inline HWND FindWindowOfProcess(DWORD pid, const std::wstring& className, bool visibleOnly)
{
    struct Search {
        DWORD pid;
        const std::wstring& name;
        bool visible;
        HWND found;
    } search{pid, className, visibleOnly, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (owner == s->pid && name == s->name && (!s->visible || IsWindowVisible(window))) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace velmor::test
