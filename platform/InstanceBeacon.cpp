#include "InstanceBeacon.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kActivate[] = "activate\n";
constexpr char kShown = '1';
constexpr char kNoWindow = '0';

// Abstract names vanish with the last descriptor, so a crashed instance never leaves a
// stale mark behind. The user id keeps users on one machine apart.
socklen_t BeaconAddress(const std::string& name, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::string full = name + "-" + std::to_string(getuid());
    if (full.size() > sizeof addr.sun_path - 1)
        full.resize(sizeof addr.sun_path - 1);
    std::memcpy(addr.sun_path + 1, full.data(), full.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + full.size());
}

bool WaitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

} // namespace

InstanceBeacon::Result InstanceBeacon::Create(const std::string& name, std::unique_ptr<InstanceBeacon>& out)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Result::Failed;
    sockaddr_un addr;
    socklen_t len = BeaconAddress(name, addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        int err = errno;
        close(fd);
        return err == EADDRINUSE ? Result::AlreadyExists : Result::Failed;
    }
    if (listen(fd, 8) != 0) {
        close(fd);
        return Result::Failed;
    }
    out.reset(new InstanceBeacon(fd));
    return Result::Created;
}

InstanceBeacon::InstanceBeacon(int fd) : fd_(fd)
{
    if (pipe2(wakeFd_, O_CLOEXEC) != 0)
        wakeFd_[0] = wakeFd_[1] = -1;
    thread_ = std::thread([this] { Serve(); });
}

InstanceBeacon::~InstanceBeacon()
{
    if (wakeFd_[1] >= 0) {
        char c = 0;
        (void)!write(wakeFd_[1], &c, 1);
    }
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable())
        thread_.join();
    close(fd_);
    if (wakeFd_[0] >= 0) {
        close(wakeFd_[0]);
        close(wakeFd_[1]);
    }
}

void InstanceBeacon::SetActivateHandler(std::function<bool()> handler)
{
    std::lock_guard lock(handlerLock_);
    handler_ = std::move(handler);
}

void InstanceBeacon::Serve()
{
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        int r = poll(p, wakeFd_[0] >= 0 ? 2 : 1, -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if ((p[1].revents & POLLIN) || (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)))
            return;
        int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Only the same user can reach an abstract socket with our name, but the peer
        // still has to prove it: its user id must be ours.
        ucred cred{};
        socklen_t credLen = sizeof cred;
        bool sameUser = getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) == 0 && cred.uid == getuid();
        char buf[sizeof kActivate] = {};
        size_t got = 0;
        while (sameUser && got < sizeof kActivate - 1 && WaitReadable(client, 2000)) {
            ssize_t n = read(client, buf + got, sizeof kActivate - 1 - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        char answer = kNoWindow;
        if (sameUser && got == sizeof kActivate - 1 && std::memcmp(buf, kActivate, got) == 0) {
            std::function<bool()> handler;
            {
                std::lock_guard lock(handlerLock_);
                handler = handler_;
            }
            if (handler && handler())
                answer = kShown;
        }
        (void)!write(client, &answer, 1);
        close(client);
    }
}

bool InstanceBeacon::AskHolderToActivate(const std::string& name)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr;
    socklen_t len = BeaconAddress(name, addr);
    bool shown = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0
        && write(fd, kActivate, sizeof kActivate - 1) == static_cast<ssize_t>(sizeof kActivate - 1)
        && WaitReadable(fd, 5000)) {
        char answer = 0;
        shown = read(fd, &answer, 1) == 1 && answer == kShown;
    }
    close(fd);
    return shown;
}

} // namespace platform
