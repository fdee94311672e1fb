#include "ConsoleChannel.h"

#include <map>
#include <mutex>

#include <windows.h>

#include "WinHandles.h"
#include "WinSecurity.h"
#include "WinText.h"

// The channel to a core host's console is a named pipe of the session, named after the
// channel path's last component, that only the user can open and only on this machine.
// Descriptor() is the event of the pending connection; a client is one pipe instance.
namespace platform {

namespace {

constexpr DWORD kRequestWaitMs = 2000;
constexpr size_t kMaxRequest = 4096;

std::wstring PipeName(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    return L"\\\\.\\pipe\\" + WideFromUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
}

// One overlapped transfer with a bound; the count moved, or -1 when it failed or timed out.
long Transfer(HANDLE pipe, bool write, void* buffer, DWORD size, DWORD boundMs)
{
    OVERLAPPED io{};
    io.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!io.hEvent)
        return -1;
    DWORD moved = 0;
    BOOL done = write ? WriteFile(pipe, buffer, size, &moved, &io) : ReadFile(pipe, buffer, size, &moved, &io);
    if (!done && GetLastError() == ERROR_IO_PENDING) {
        if (WaitForSingleObject(io.hEvent, boundMs) != WAIT_OBJECT_0) {
            CancelIoEx(pipe, &io);
            GetOverlappedResult(pipe, &io, &moved, TRUE);
            CloseHandle(io.hEvent);
            return -1;
        }
        done = GetOverlappedResult(pipe, &io, &moved, FALSE);
    }
    DWORD error = done ? 0 : GetLastError();
    CloseHandle(io.hEvent);
    SetLastError(error);
    return done ? static_cast<long>(moved) : -1;
}

// The listening side: the instance a client connects to next and its pending connection.
struct Listener {
    std::wstring name;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    OVERLAPPED connect{};
};

std::mutex g_listenersLock;
std::map<int, Listener*> g_listeners; // by the connection event's descriptor

// Makes the next pipe instance and starts waiting for its client (the event is set when
// one connects, also when it came before the wait started).
bool NextInstance(Listener& listener, bool first)
{
    PrivateAttributes attributes(UserOnlySddl());
    if (!attributes.Get())
        return false;
    DWORD mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    listener.pipe = CreateNamedPipeW(listener.name.c_str(), mode,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, PIPE_UNLIMITED_INSTANCES, 65536,
        4096, 0, attributes.Get());
    if (listener.pipe == INVALID_HANDLE_VALUE)
        return false;
    ResetEvent(listener.connect.hEvent);
    if (!ConnectNamedPipe(listener.pipe, &listener.connect)) {
        DWORD error = GetLastError();
        if (error == ERROR_PIPE_CONNECTED)
            SetEvent(listener.connect.hEvent);
        else if (error != ERROR_IO_PENDING)
            return false;
    }
    return true;
}

} // namespace

uint32_t ConsoleChannelServer::Listen(const std::string& path, std::unique_ptr<ConsoleChannelServer>& out)
{
    auto listener = std::make_unique<Listener>();
    listener->name = PipeName(path);
    listener->connect.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!listener->connect.hEvent)
        return GetLastError();
    if (!NextInstance(*listener, true)) {
        DWORD error = GetLastError();
        if (listener->pipe != INVALID_HANDLE_VALUE)
            CloseHandle(listener->pipe);
        CloseHandle(listener->connect.hEvent);
        return error ? error : ERROR_GEN_FAILURE;
    }
    const int fd = DescriptorOf(listener->connect.hEvent);
    {
        std::lock_guard lock(g_listenersLock);
        g_listeners[fd] = listener.release();
    }
    out.reset(new ConsoleChannelServer(fd, path));
    return 0;
}

ConsoleChannelServer::~ConsoleChannelServer()
{
    Listener* listener = nullptr;
    {
        std::lock_guard lock(g_listenersLock);
        auto found = g_listeners.find(fd_);
        if (found == g_listeners.end())
            return;
        listener = found->second;
        g_listeners.erase(found);
    }
    if (listener->pipe != INVALID_HANDLE_VALUE) {
        CancelIoEx(listener->pipe, &listener->connect);
        DWORD ignored = 0;
        GetOverlappedResult(listener->pipe, &listener->connect, &ignored, TRUE);
        CloseHandle(listener->pipe);
    }
    CloseHandle(listener->connect.hEvent);
    delete listener;
}

int ConsoleChannelServer::Accept(std::string& request)
{
    request.clear();
    Listener* listener = nullptr;
    {
        std::lock_guard lock(g_listenersLock);
        auto found = g_listeners.find(fd_);
        if (found != g_listeners.end())
            listener = found->second;
    }
    if (!listener || WaitForSingleObject(listener->connect.hEvent, 0) != WAIT_OBJECT_0)
        return -1;
    DWORD ignored = 0;
    HANDLE client = listener->pipe;
    bool connected = GetOverlappedResult(client, &listener->connect, &ignored, FALSE)
        || GetLastError() == ERROR_PIPE_CONNECTED;
    // The next client gets an instance of its own.
    if (!NextInstance(*listener, false))
        listener->pipe = INVALID_HANDLE_VALUE;
    if (!connected) {
        CloseHandle(client);
        return -1;
    }
    char c = 0;
    while (request.size() < kMaxRequest && Transfer(client, false, &c, 1, kRequestWaitMs) == 1 && c != '\n')
        request.push_back(c);
    return DescriptorOf(client);
}

void ConsoleChannelServer::Answer(int client, const std::string& reply)
{
    HANDLE pipe = HandleOf(client);
    std::string text = reply;
    size_t sent = 0;
    while (sent < text.size()) {
        long n = Transfer(pipe, true, text.data() + sent, static_cast<DWORD>(text.size() - sent), kRequestWaitMs);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    // Written data stays readable for the client after this end closes.
    FlushFileBuffers(pipe);
    CloseHandle(pipe);
}

std::optional<std::string> ConsoleChannelRequest(const std::string& path, const std::string& request, int timeoutMs)
{
    const std::wstring name = PipeName(path);
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs < 0 ? 0 : timeoutMs);
    auto left = [end] {
        ULONGLONG now = GetTickCount64();
        return now >= end ? DWORD(0) : static_cast<DWORD>(end - now);
    };
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (;;) {
        pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE)
            break;
        if (GetLastError() != ERROR_PIPE_BUSY || left() == 0 || !WaitNamedPipeW(name.c_str(), left()))
            return std::nullopt;
    }
    std::string line = request + "\n";
    std::optional<std::string> reply;
    if (Transfer(pipe, true, line.data(), static_cast<DWORD>(line.size()), left()) == static_cast<long>(line.size())) {
        std::string text;
        char buffer[4096];
        for (;;) {
            long n = Transfer(pipe, false, buffer, sizeof buffer, left());
            if (n < 0) {
                // The end of the answer is the server closing its end.
                if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_PIPE_NOT_CONNECTED)
                    reply = std::move(text);
                break;
            }
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    CloseHandle(pipe);
    return reply;
}

} // namespace platform

namespace platform {

// A named pipe goes with its last handle: nothing of a channel outlives its server.
void RemoveConsoleChannel(const std::string&) {}

} // namespace platform
