/*
 * Connects to and waits on POSIX local stream sockets named by filesystem path.
 */
#include "LocalSocket.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

bool LocalSocketAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The path must leave room for its terminating NUL in sun_path, so a path exactly sun_path
    // long is refused.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int ConnectLocalSocket(const std::string& path)
{
    sockaddr_un addr;
    if (!LocalSocketAddress(path, addr)) {
        // An empty path is reported as ENAMETOOLONG too.
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // errno is saved because close may overwrite it before the caller reads it.
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

bool WaitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    // A timeout (0) and a poll error other than EINTR both come back as false.
    return r > 0;
}

} // namespace platform
