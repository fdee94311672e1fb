/*
 * Puts each platform's socket calls behind one set of int-based functions and error predicates.
 * The Windows branch casts to and from SOCKET and reads WSAGetLastError; the POSIX branch passes
 * straight through and reads errno. Callers open or accept sockets, poll them through PollEntry
 * and PollSockets, and check a finished non-blocking connect with PendingSocketError. They
 * classify failures with the predicates rather than comparing codes themselves.
 */
#pragma once

// The few socket calls that differ between POSIX and WinSock, so the core's networking reads
// the same on both. Sockets are kept as int (WinSock handles are small numbers in practice).
#include <cerrno>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace velmor::standin {

#ifdef _WIN32
inline constexpr int kNoSignal = 0;
inline constexpr int kShutWrite = SD_SEND;
inline constexpr int kAcceptFlags = 0;

// A socket; nonBlocking sets it so. -1 on failure.
inline int OpenSocket(int family, int type, int protocol, bool nonBlocking)
{
    SOCKET s = ::socket(family, type, protocol);
    if (s == INVALID_SOCKET)
        return -1;
    u_long on = nonBlocking ? 1 : 0;
    ::ioctlsocket(s, FIONBIO, &on);
    return static_cast<int>(s);
}

inline int AcceptSocket(int listener)
{
    SOCKET s = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET)
        return -1;
    // Accepted sockets come back non-blocking on both systems, matching accept4 with SOCK_NONBLOCK
    // in the POSIX branch.
    u_long on = 1;
    ::ioctlsocket(s, FIONBIO, &on);
    return static_cast<int>(s);
}

inline void CloseSocket(int fd) { ::closesocket(static_cast<SOCKET>(fd)); }
inline int PollSockets(pollfd* fds, unsigned long count, int timeoutMs) { return ::WSAPoll(fds, count, timeoutMs); }
inline int SocketError() { return ::WSAGetLastError(); }
inline bool Interrupted(int err) { return err == WSAEINTR; }
inline bool WouldBlock(int err) { return err == WSAEWOULDBLOCK; }
// A non-blocking connect on WinSock reports WSAEWOULDBLOCK where POSIX reports EINPROGRESS, so
// both count as still connecting.
inline bool InProgress(int err) { return err == WSAEWOULDBLOCK || err == WSAEINPROGRESS; }
inline bool OutOfDescriptors(int err) { return err == WSAEMFILE || err == WSAENOBUFS; }
inline bool Refused(int err) { return err == WSAECONNREFUSED; }
inline bool Unreachable(int err) { return err == WSAENETUNREACH || err == WSAEHOSTUNREACH; }
inline constexpr int kTimedOut = WSAETIMEDOUT;
inline void SleepMs(int ms) { ::Sleep(static_cast<DWORD>(ms)); }

inline std::string SocketErrorText(int err)
{
    char text[256] = {};
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(err), 0,
                     text, sizeof text, nullptr);
    std::string out = text;
    // FormatMessage ends its text with a line break, which is cut off here; a code with no message
    // text becomes "error N".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return out.empty() ? "error " + std::to_string(err) : out;
}
#else
// MSG_NOSIGNAL keeps a send on a connection the peer has closed from raising SIGPIPE; the Windows
// value is 0 since WinSock raises no such signal.
inline constexpr int kNoSignal = MSG_NOSIGNAL;
inline constexpr int kShutWrite = SHUT_WR;

inline int OpenSocket(int family, int type, int protocol, bool nonBlocking)
{
    // SOCK_CLOEXEC keeps the socket from being inherited by programs the process executes.
    return ::socket(family, type | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), protocol);
}

inline int AcceptSocket(int listener) { return ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); }
inline void CloseSocket(int fd) { ::close(fd); }
inline int PollSockets(pollfd* fds, unsigned long count, int timeoutMs) { return ::poll(fds, count, timeoutMs); }
inline int SocketError() { return errno; }
inline bool Interrupted(int err) { return err == EINTR; }
inline bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }
inline bool InProgress(int err) { return err == EINPROGRESS; }
inline bool OutOfDescriptors(int err) { return err == EMFILE || err == ENFILE; }
inline bool Refused(int err) { return err == ECONNREFUSED; }
inline bool Unreachable(int err) { return err == ENETUNREACH || err == EHOSTUNREACH; }
inline constexpr int kTimedOut = ETIMEDOUT;
// A poll with no descriptors simply waits out its timeout, which gives a millisecond sleep.
inline void SleepMs(int ms) { ::poll(nullptr, 0, ms); }
inline std::string SocketErrorText(int err) { return std::strerror(err); }
#endif

// An entry of a poll set.
inline pollfd PollEntry(int fd, short events)
{
    pollfd entry{};
    entry.fd = fd;
    entry.events = events;
    return entry;
}

// The error a non-blocking connect ended with (0: connected).
inline int PendingSocketError(int fd)
{
    // Reading SO_ERROR also clears the stored error, so it is read once, after poll reports the
    // connecting socket writable.
    int err = 0;
    socklen_t len = sizeof err;
#ifdef _WIN32
    ::getsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
#else
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
#endif
    return err;
}

// Socket options take a pointer to the value (char* on WinSock).
template <typename T>
int SetSocketOption(int fd, int level, int name, const T& value)
{
#ifdef _WIN32
    return ::setsockopt(static_cast<SOCKET>(fd), level, name, reinterpret_cast<const char*>(&value), sizeof value);
#else
    return ::setsockopt(fd, level, name, &value, sizeof value);
#endif
}

} // namespace velmor::standin
