#include "TerminationSignals.h"

#include <csignal>
#include <mutex>
#include <thread>

#include <winsock2.h>
#include <windows.h>

#include "HiddenWindow.h"

// Console control events (Ctrl+C, Ctrl+Break, a closing console, a log-off or shut-down)
// and the session's end (WM_QUERYENDSESSION, WM_ENDSESSION) become a readable socket, so
// the UI loop takes the same orderly exit a termination signal starts elsewhere. The
// socket is one end of a loopback pair: what the UI loop's socket notifier can watch.
namespace platform {

namespace {

constexpr wchar_t kSessionWindowClass[] = L"com.orvanta.velmor.Session";
// What the system waits for a program at a session's end or a closing console before it
// ends it; the exit sequence runs on the UI thread meanwhile and ends the process first.
constexpr DWORD kExitGraceMs = 20000;
// The numbers Take gives, as the signals elsewhere: the user's interrupt, a closing
// terminal, the session ending.
constexpr unsigned char kInterrupt = SIGINT;
constexpr unsigned char kHangUp = 1;
constexpr unsigned char kTerminate = SIGTERM;

std::once_flag g_once;
bool g_installed = false;
SOCKET g_reader = INVALID_SOCKET;
SOCKET g_writer = INVALID_SOCKET;
std::mutex g_writeLock;

void Raise(unsigned char number)
{
    std::lock_guard lock(g_writeLock);
    send(g_writer, reinterpret_cast<const char*>(&number), 1, 0);
}

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        Raise(kInterrupt);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        Raise(event == CTRL_CLOSE_EVENT ? kHangUp : kTerminate);
        // The process ends as soon as this returns: hold it until the exit sequence ends it.
        Sleep(kExitGraceMs);
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT CALLBACK SessionWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_QUERYENDSESSION)
        return TRUE;
    if (message == WM_ENDSESSION) {
        if (wParam) {
            Raise(kTerminate);
            Sleep(kExitGraceMs);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The window that hears of the session's end, on a thread of its own.
void RunSessionWindow()
{
    if (!CreateHiddenWindow(kSessionWindowClass, SessionWindowProc))
        return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
}

// A connected pair of loopback TCP sockets. The accepted peer must be our own connection:
// another local process could connect to the listener in between.
bool MakeSocketPair(SOCKET& reader, SOCKET& writer)
{
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    bool ok = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener, 1) == 0
        && getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    writer = ok ? socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) : INVALID_SOCKET;
    ok = writer != INVALID_SOCKET && connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    sockaddr_in ours{};
    int oursSize = sizeof ours;
    ok = ok && getsockname(writer, reinterpret_cast<sockaddr*>(&ours), &oursSize) == 0;
    reader = INVALID_SOCKET;
    for (int attempt = 0; ok && attempt < 8 && reader == INVALID_SOCKET; ++attempt) {
        sockaddr_in peer{};
        int peerSize = sizeof peer;
        SOCKET accepted = accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerSize);
        if (accepted == INVALID_SOCKET)
            break;
        if (peer.sin_port == ours.sin_port && peer.sin_addr.s_addr == ours.sin_addr.s_addr)
            reader = accepted;
        else
            closesocket(accepted);
    }
    closesocket(listener);
    if (reader == INVALID_SOCKET) {
        if (writer != INVALID_SOCKET)
            closesocket(writer);
        writer = INVALID_SOCKET;
        return false;
    }
    u_long nonBlocking = 1;
    ioctlsocket(reader, FIONBIO, &nonBlocking);
    return true;
}

} // namespace

bool TerminationSignals::Install()
{
    std::call_once(g_once, [] {
        WSADATA data{};
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0 || !MakeSocketPair(g_reader, g_writer))
            return;
        g_installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != FALSE;
        std::thread(RunSessionWindow).detach();
    });
    return g_installed;
}

int TerminationSignals::Descriptor()
{
    return g_reader == INVALID_SOCKET ? -1 : static_cast<int>(g_reader);
}

int TerminationSignals::Take()
{
    unsigned char number = 0;
    if (g_reader == INVALID_SOCKET || recv(g_reader, reinterpret_cast<char*>(&number), 1, 0) != 1)
        return 0;
    return number;
}

bool TerminationSignals::Requested()
{
    u_long waiting = 0;
    return g_reader != INVALID_SOCKET && ioctlsocket(g_reader, FIONREAD, &waiting) == 0 && waiting > 0;
}

} // namespace platform
