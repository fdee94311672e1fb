#pragma once

// Windows only: a hidden top-level window of the layer's own (top-level, so it gets the
// system's broadcasts, which message-only windows do not), on the calling thread.
#include <windows.h>

namespace platform {

// Registers the class (once per process) and makes a zero-sized tool window of it: no
// taskbar button and nothing to see even while shown. Null when it cannot be made.
inline HWND CreateHiddenWindow(const wchar_t* className, WNDPROC procedure)
{
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = module;
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass); // a class registered before is fine
    return CreateWindowExW(WS_EX_TOOLWINDOW, className, L"velmor", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, module,
                           nullptr);
}

} // namespace platform
