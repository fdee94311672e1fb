#include "InstanceBeacon.h"

#include <windows.h>

#include "HiddenWindow.h"
#include "WinText.h"

// The mark of a running instance is a named event (manual reset, not signalled) in the
// session's namespace, held for the life of the beacon. The holder keeps a hidden
// top-level window of the program's host class "ORVATNA" on the beacon's thread: a later
// instance finds it, shows its last active pop-up, brings it to the foreground and asks
// it, with a message of its own, to show the program's real window.
namespace platform {

namespace {

constexpr wchar_t kHostWindowClass[] = L"ORVATNA";

UINT ActivateMessage()
{
    static const UINT message = RegisterWindowMessageW(L"com.orvanta.velmor.Activate");
    return message;
}

HANDLE EventOf(int fd)
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
}

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == ActivateMessage() && message != 0) {
        // Shown by the caller only so the system lets this process take the foreground;
        // the program's own window is what the user gets to see.
        ShowWindow(window, SW_HIDE);
        auto* handler = reinterpret_cast<std::function<bool()>*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // Nothing may unwind into the system's dispatch: a handler that throws has not
        // brought the window up.
        try {
            return handler && *handler && (*handler)() ? 1 : 0;
        } catch (...) {
            return 0;
        }
    }
    if (message == WM_CLOSE)
        return 0; // only the beacon itself ends the window
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

InstanceBeacon::Result InstanceBeacon::Create(const std::string& name, std::unique_ptr<InstanceBeacon>& out)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, WideFromUtf8(name).c_str());
    if (!event)
        return Result::Failed;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(event);
        return Result::AlreadyExists;
    }
    // Kernel handles fit in 32 bits (the system keeps them so for 32-bit processes).
    out.reset(new InstanceBeacon(static_cast<int>(reinterpret_cast<intptr_t>(event)), name, 0));
    return Result::Created;
}

InstanceBeacon::InstanceBeacon(int fd, std::string path, uint64_t inode) : fd_(fd), path_(std::move(path)), inode_(inode)
{
    // Here wakeFd_[1] is an event Serve sets once the window's message queue runs, and
    // wakeFd_[0] that thread's id, to which the destructor posts the end.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    wakeFd_[1] = ready ? static_cast<int>(reinterpret_cast<intptr_t>(ready)) : -1;
    thread_ = std::thread([this] {
        wakeFd_[0] = static_cast<int>(GetCurrentThreadId());
        Serve();
    });
    if (ready) {
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
    }
}

InstanceBeacon::~InstanceBeacon()
{
    if (wakeFd_[0] > 0)
        PostThreadMessageW(static_cast<DWORD>(wakeFd_[0]), WM_QUIT, 0, 0);
    if (thread_.joinable())
        thread_.join();
    CloseHandle(EventOf(fd_));
}

void InstanceBeacon::SetActivateHandler(std::function<bool()> handler)
{
    std::lock_guard lock(handlerLock_);
    handler_ = std::move(handler);
}

void InstanceBeacon::Serve()
{
    HWND window = CreateHiddenWindow(kHostWindowClass, HostWindowProc);
    // The handler runs on this thread; it is read under the lock each time.
    std::function<bool()> call = [this] {
        std::function<bool()> handler;
        {
            std::lock_guard lock(handlerLock_);
            handler = handler_;
        }
        return handler && handler();
    };
    if (window)
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&call));
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE); // the queue exists from here
    if (wakeFd_[1] >= 0)
        SetEvent(reinterpret_cast<HANDLE>(static_cast<intptr_t>(wakeFd_[1])));
    if (!window)
        return;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

bool InstanceBeacon::AskHolderToActivate(const std::string&)
{
    HWND window = FindWindowW(kHostWindowClass, nullptr);
    if (!window)
        return false;
    DWORD holder = 0;
    GetWindowThreadProcessId(window, &holder);
    AllowSetForegroundWindow(holder);
    HWND popup = GetLastActivePopup(window);
    if (!popup)
        popup = window;
    ShowWindow(popup, SW_SHOW);
    SetForegroundWindow(popup);
    DWORD_PTR shown = 0;
    if (!SendMessageTimeoutW(window, ActivateMessage(), 0, 0, SMTO_ABORTIFHUNG, 5000, &shown))
        return false;
    return shown != 0;
}

} // namespace platform
