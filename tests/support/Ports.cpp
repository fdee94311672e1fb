/*
 * Opens loopback sockets for tests: a TCP listener, a bound UDP socket, a connect probe and a
 * free-port pick, each starting WinSock first on Windows. The sockets read their port back with
 * getsockname, so port 0 yields the system's pick. On any failure the descriptor is closed and
 * reset to -1, which ok() reports.
 */
#include "Ports.h"

#include <cstring>

#include "Sockets.h"

namespace velmor::test {

using namespace velmor::standin;

namespace {

// WinSock is started once for the test process and kept until it ends.
bool SocketsReady()
{
#ifdef _WIN32
    // The lambda runs once, as a function-local static's initializer, so WSAStartup is called a
    // single time even from several threads.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
#else
    return true;
#endif
}

} // namespace

ListeningSocket::ListeningSocket(uint16_t port, bool ipv6Any)
{
    if (!SocketsReady())
        return;
    fd_ = OpenSocket(ipv6Any ? AF_INET6 : AF_INET, SOCK_STREAM, 0, false);
    if (fd_ < 0)
        return;
#ifdef _WIN32
    // Exclusive use, as a listener has it on Linux: no other socket may bind the port.
    SetSocketOption(fd_, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
#endif
    int rc;
    if (ipv6Any) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_any;
        a.sin6_port = htons(port);
        // One socket for both families, as Linux makes it by default (Windows does not).
        SetSocketOption(fd_, IPPROTO_IPV6, IPV6_V6ONLY, 0);
        rc = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        rc = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // A failed bind, e.g. a port already in use, or a failed listen closes the socket and leaves
    // port_ at 0.
    if (rc != 0 || listen(fd_, 16) != 0) {
        CloseSocket(fd_);
        fd_ = -1;
        return;
    }
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    // With ipv6Any the bound family is AF_INET6, so the port is read from the structure that
    // matches ss_family.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len);
    port_ = ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                           : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
}

ListeningSocket::~ListeningSocket()
{
    if (fd_ >= 0)
        CloseSocket(fd_);
}

BoundUdpSocket::BoundUdpSocket(uint16_t port)
{
    if (!SocketsReady())
        return;
    fd_ = OpenSocket(AF_INET, SOCK_DGRAM, 0, false);
    if (fd_ < 0)
        return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    socklen_t len = sizeof a;
    // getsockname rewrites a, so a requested port 0 becomes the port the system chose.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
        || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        CloseSocket(fd_);
        fd_ = -1;
        return;
    }
    port_ = ntohs(a.sin_port);
}

BoundUdpSocket::~BoundUdpSocket()
{
    if (fd_ >= 0)
        CloseSocket(fd_);
}

uint16_t PickFreePort()
{
    // Gives 0 when no listener could be opened. The listener closes on return, so another process
    // can take the port before the caller binds it.
    ListeningSocket s;
    return s.port();
}

bool CanConnect(uint16_t port)
{
    if (!SocketsReady())
        return false;
    int fd = OpenSocket(AF_INET, SOCK_STREAM, 0, false);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    // The socket is closed either way; a refused or failed connect gives false.
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    CloseSocket(fd);
    return ok;
}

} // namespace velmor::test
