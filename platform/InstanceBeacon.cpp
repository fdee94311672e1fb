#include "InstanceBeacon.h"

#include "CoreHostIpc.h"
#include "LocalSocket.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kActivate[] = "activate\n";
constexpr char kShown = '1';
constexpr char kNoWindow = '0';

// A socket file in the user's private runtime folder: no other user can reach into the
// folder, so none can take the name first or talk to the holder.
std::string BeaconPath(const std::string& name)
{
    std::string dir = PrivateRuntimeDir();
    return dir.empty() ? std::string() : dir + "/" + name + ".beacon";
}

} // namespace

InstanceBeacon::Result InstanceBeacon::Create(const std::string& name, std::unique_ptr<InstanceBeacon>& out)
{
    const std::string path = BeaconPath(name);
    sockaddr_un addr;
    if (!LocalSocketAddress(path, addr))
        return Result::Failed;
    // Two starts at once take turns here, so neither can remove the other's fresh beacon
    // for a stale one.
    int dirFd = open(PrivateRuntimeDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return Result::Failed;
    flock(dirFd, LOCK_EX);
    Result result = Result::Failed;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    for (int attempt = 0; fd >= 0 && attempt < 2; ++attempt) {
        mode_t old = umask(0077);
        int bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        umask(old);
        if (bound == 0) {
            result = listen(fd, 8) == 0 ? Result::Created : Result::Failed;
            break;
        }
        if (errno != EADDRINUSE)
            break;
        // Another instance listens there.
        if (int other = ConnectLocalSocket(path); other >= 0) {
            close(other);
            result = Result::AlreadyExists;
            break;
        }
        // Left by an instance that was killed: a socket of ours nobody listens on.
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid() || unlink(path.c_str()) != 0)
            break;
    }
    struct stat st {};
    if (result == Result::Created && lstat(path.c_str(), &st) == 0) {
        out.reset(new InstanceBeacon(fd, path, st.st_ino));
        fd = -1;
    } else if (result == Result::Created) {
        result = Result::Failed;
    }
    if (fd >= 0)
        close(fd);
    flock(dirFd, LOCK_UN);
    close(dirFd);
    return result;
}

InstanceBeacon::InstanceBeacon(int fd, std::string path, uint64_t inode) : fd_(fd), path_(std::move(path)), inode_(inode)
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
    // Our beacon goes with us (unless another has taken its place since).
    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_)
        unlink(path_.c_str());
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
        // Only the same user can reach into our private folder, but the peer still has to
        // prove it: its user id must be ours.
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
        // A peer that only looked whether we listen has gone already: no SIGPIPE for that.
        (void)!send(client, &answer, 1, MSG_NOSIGNAL);
        close(client);
    }
}

bool InstanceBeacon::AskHolderToActivate(const std::string& name)
{
    int fd = ConnectLocalSocket(BeaconPath(name));
    if (fd < 0)
        return false;
    bool shown = false;
    if (write(fd, kActivate, sizeof kActivate - 1) == static_cast<ssize_t>(sizeof kActivate - 1)
        && WaitReadable(fd, 5000)) {
        char answer = 0;
        shown = read(fd, &answer, 1) == 1 && answer == kShown;
    }
    close(fd);
    return shown;
}

} // namespace platform
