#include "Connection.h"

#include <cstdlib>
#include <cstring>
#include <functional>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#endif

namespace velmor::testservice {

namespace {

bool SameEndpoint(const sockaddr_storage& addr, const std::string& address, int port)
{
    if (addr.ss_family != AF_INET)
        return false;
    sockaddr_in in{};
    std::memcpy(&in, &addr, sizeof in);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    return ntohs(in.sin_port) == port && (address.empty() || address == text);
}

#ifdef _WIN32
// httplib hands a handler no socket, and Windows offers no list of a process's sockets: the
// handle values are tried in turn (handles are multiples of four and small in a process
// this size); those that are connected sockets answer getpeername. Shuts down each one
// that pick accepts (until pick asks to stop); returns how many it shut down.
int ShutdownConnected(const std::function<bool(const sockaddr_storage& peer, const sockaddr_storage& local,
                                               bool& stop)>& pick)
{
    constexpr SOCKET kLastHandle = 1 << 16;
    int count = 0;
    bool stop = false;
    for (SOCKET s = 4; s <= kLastHandle && !stop; s += 4) {
        sockaddr_storage peer{};
        int peerLen = sizeof peer;
        sockaddr_storage local{};
        int localLen = sizeof local;
        // A listening socket has no peer and is left alone here.
        if (getpeername(s, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 ||
            getsockname(s, reinterpret_cast<sockaddr*>(&local), &localLen) != 0)
            continue;
        if (pick(peer, local, stop)) {
            shutdown(s, SD_BOTH);
            ++count;
        }
    }
    return count;
}

#else
// httplib hands a handler no socket, so connections are found among the process's open
// descriptors by their endpoints; on loopback these are unique among accepted sockets.
// Shuts down each connected socket that pick accepts (until pick asks to stop); returns
// how many it shut down.
int ShutdownConnected(const std::function<bool(const sockaddr_storage& peer, const sockaddr_storage& local,
                                               bool& stop)>& pick)
{
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return 0;
    int count = 0;
    bool stop = false;
    while (!stop) {
        dirent* entry = readdir(dir);
        if (!entry)
            break;
        char* end = nullptr;
        long number = std::strtol(entry->d_name, &end, 10);
        int fd = static_cast<int>(number);
        if (end == entry->d_name || *end != '\0' || fd == dirfd(dir))
            continue;
        struct stat st{};
        if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_storage peer{};
        socklen_t peerLen = sizeof peer;
        sockaddr_storage local{};
        socklen_t localLen = sizeof local;
        // A listening socket has no peer and is left alone here.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0)
            continue;
        if (pick(peer, local, stop)) {
            shutdown(fd, SHUT_RDWR);
            ++count;
        }
    }
    closedir(dir);
    return count;
}

#endif

} // namespace

bool DropConnection(const std::string& peerAddress, int peerPort, int localPort)
{
    return ShutdownConnected([&](const sockaddr_storage& peer, const sockaddr_storage& local, bool& stop) {
               stop = SameEndpoint(peer, peerAddress, peerPort) && SameEndpoint(local, std::string(), localPort);
               return stop;
           }) > 0;
}

void DropAllConnections(int localPort)
{
    ShutdownConnected([&](const sockaddr_storage&, const sockaddr_storage& local, bool&) {
        return SameEndpoint(local, std::string(), localPort);
    });
}

} // namespace velmor::testservice
