/*
 * Unix-socket side of the console channel. Listen binds a nonblocking stream socket at the path
 * and returns a server whose descriptor a caller polls. Accept takes one connection from our own
 * user and reads its request line. Answer writes the reply and closes the connection, and that
 * close is how ConsoleChannelRequest knows the reply has ended. The destructor closes the socket
 * and removes its name.
 */
#include "ConsoleChannel.h"

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Descriptors.h"
#include "LocalSocket.h"
#include "WinError.h"

namespace platform {

uint32_t ConsoleChannelServer::Listen(const std::string& path, std::unique_ptr<ConsoleChannelServer>& out)
{
    sockaddr_un addr;
    if (!LocalSocketAddress(path, addr))
        return winerr::kFilenameExcedRange;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return LastWinError();
    // The mask is 0077 only while binding, so the socket file is made for the owner alone; the old
    // mask is restored right after.
    mode_t old = umask(0077);
    int r = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    umask(old);
    if (r != 0 || listen(fd, 8) != 0) {
        // A socket file already at the path gives kAlreadyExists rather than the raw error.
        uint32_t err = errno == EADDRINUSE ? winerr::kAlreadyExists : LastWinError();
        close(fd);
        return err;
    }
    out.reset(new ConsoleChannelServer(fd, path));
    return 0;
}

ConsoleChannelServer::~ConsoleChannelServer()
{
    close(fd_);
    unlink(path_.c_str());
}

int ConsoleChannelServer::Accept(std::string& request)
{
    request.clear();
    int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return -1;
    // Only our own user may drive the console.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
        close(client);
        return -1;
    }
    char buf[512];
    // Reading stops at a newline, at 4096 bytes, or after a wait of one second with nothing to
    // read.
    while (request.find('\n') == std::string::npos && request.size() < 4096 && WaitReadable(client, 1000)) {
        ssize_t n = recv(client, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        request.append(buf, static_cast<size_t>(n));
    }
    size_t nl = request.find('\n');
    // Text without a newline counts as no request, and anything after the first newline is
    // dropped. The descriptor is still returned so the caller can answer.
    request = nl == std::string::npos ? std::string() : request.substr(0, nl);
    return client;
}

void ConsoleChannelServer::Answer(int client, const std::string& reply)
{
    if (client < 0)
        return;
    WriteAll(client, reply);
    close(client);
}

void RemoveConsoleChannel(const std::string& path)
{
    struct stat st {};
    // Checked without following links; only a socket owned by our effective user is removed.
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid())
        unlink(path.c_str());
}

std::optional<std::string> ConsoleChannelRequest(const std::string& path, const std::string& request, int timeoutMs)
{
    int fd = ConnectLocalSocket(path);
    if (fd < 0)
        return std::nullopt;
    WriteAll(fd, request + "\n");
    std::string reply;
    char buf[4096];
    bool done = false;
    while (WaitReadable(fd, timeoutMs)) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Only the server's orderly close (recv returning 0) makes a complete reply. A timeout
            // or an error gives nothing, even when part of the reply arrived.
            done = n == 0;
            break;
        }
        reply.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    if (!done)
        return std::nullopt;
    return reply;
}

} // namespace platform
