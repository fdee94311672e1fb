#include "CoreHostIpc.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <ctime>
#include <vector>
#include <string_view>

#include <dirent.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "LocalSocket.h"
#include "Random.h"
#include "WinError.h"

namespace platform {

namespace {

// A folder only we can enter: ours, a real directory (no link), mode 0700.
bool SafeFolder(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()
        && (st.st_mode & 0077) == 0;
}

// The shared memory's names are the system's, one namespace for every user: ours carry
// the user's id.
std::string ShmPrefix()
{
    return kRuntimeFilePrefix + std::to_string(geteuid()) + ".";
}

// The longest name of a socket made in the runtime folder: a launch's console channel
// ("/", the prefix, the GUID, its letter). A folder whose path leaves no room for it in a
// socket's address cannot hold the program's channels.
constexpr size_t kLongestSocketName = 1 + (sizeof kRuntimeFilePrefix - 1) + kLaunchGuidLength + 1;

bool RoomForSockets(const std::string& path)
{
    return path.size() + kLongestSocketName < sizeof(sockaddr_un::sun_path);
}

std::string ShmName(const std::string& name)
{
    return "/" + ShmPrefix() + name;
}

// A folder of ours under /tmp that another instance of ours made before (so both meet
// there), else a fresh one. Nobody else can make a folder that is ours.
std::string FallbackFolder()
{
    const std::string prefix = "velmor-" + std::to_string(geteuid()) + "-";
    std::vector<std::string> found;
    if (DIR* d = opendir("/tmp")) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 && SafeFolder("/tmp/" + name))
                found.push_back("/tmp/" + name);
        }
        closedir(d);
    }
    if (!found.empty())
        return *std::min_element(found.begin(), found.end());
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    if (!mkdtemp(pattern.data()))
        return {};
    static std::string made = pattern;
    std::atexit([] { rmdir(made.c_str()); });
    return pattern;
}

} // namespace

std::string PrivateRuntimeDir()
{
    for (const char* variable : {kRuntimeDirVariable, "XDG_RUNTIME_DIR"}) {
        if (const char* dir = std::getenv(variable); dir && *dir == '/' && RoomForSockets(dir) && SafeFolder(dir))
            return dir;
    }
    std::string own = "/tmp/velmor-" + std::to_string(geteuid());
    if ((mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) && SafeFolder(own))
        return own;
    // Someone else's, or not a folder: ours is one nobody else can have prepared.
    static const std::string fallback = FallbackFolder();
    return fallback;
}

uint32_t SharedBlock::Create(const std::string& name, size_t size, std::unique_ptr<SharedBlock>& out)
{
    std::string full = ShmName(name);
    int fd = shm_open(full.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? winerr::kAlreadyExists : LastWinError();
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        uint32_t err = LastWinError();
        close(fd);
        shm_unlink(full.c_str());
        return err;
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    uint32_t err = data == MAP_FAILED ? LastWinError() : 0;
    close(fd);
    if (err) {
        shm_unlink(full.c_str());
        return err;
    }
    out.reset(new SharedBlock(full, data, size));
    return 0;
}

uint32_t SharedBlock::Open(const std::string& name, std::unique_ptr<SharedBlock>& out)
{
    std::string full = ShmName(name);
    int fd = shm_open(full.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0)
        return LastWinError();
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || st.st_size <= 0) {
        close(fd);
        return winerr::kAccessDenied;
    }
    size_t size = static_cast<size_t>(st.st_size);
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    uint32_t err = data == MAP_FAILED ? LastWinError() : 0;
    close(fd);
    if (err)
        return err;
    out.reset(new SharedBlock(full, data, size));
    return 0;
}

SharedBlock::~SharedBlock()
{
    munmap(data_, size_);
}

void SharedBlock::Unlink()
{
    shm_unlink(name_.c_str());
}

uint32_t NamedEvent::Create(const std::string& name, std::unique_ptr<NamedEvent>& out)
{
    const std::string path = RuntimePath(name);
    if (path.empty())
        return winerr::kAccessDenied;
    if (mkfifo(path.c_str(), 0600) != 0)
        return errno == EEXIST ? winerr::kAlreadyExists : LastWinError();
    // Read and write ends in one: opening never blocks, and the FIFO stays usable while
    // the other side has not opened it yet.
    int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        uint32_t err = LastWinError();
        unlink(path.c_str());
        return err;
    }
    out.reset(new NamedEvent(path, fd));
    return 0;
}

uint32_t NamedEvent::Open(const std::string& name, std::unique_ptr<NamedEvent>& out)
{
    const std::string path = RuntimePath(name);
    if (path.empty())
        return winerr::kAccessDenied;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return LastWinError();
    if (!S_ISFIFO(st.st_mode) || st.st_uid != geteuid())
        return winerr::kAccessDenied;
    int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return LastWinError();
    out.reset(new NamedEvent(path, fd));
    return 0;
}

NamedEvent::~NamedEvent()
{
    close(fd_);
}

bool NamedEvent::Signal()
{
    char c = 1;
    ssize_t n;
    do {
        n = write(fd_, &c, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1;
}

bool NamedEvent::TryConsume()
{
    char c;
    ssize_t n;
    do {
        n = read(fd_, &c, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1;
}

int NamedEvent::Pending() const
{
    int n = 0;
    return ioctl(fd_, FIONREAD, &n) == 0 ? n : 0;
}

void NamedEvent::Unlink()
{
    unlink(path_.c_str());
}

namespace {

// A block younger than this may belong to a launch between its two creations.
constexpr time_t kBlockGraceSeconds = 30;

std::vector<std::string> Names(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            names.emplace_back(e->d_name);
        closedir(d);
    }
    return names;
}

// A socket of ours that no server listens on any more.
bool DeadChannel(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid())
        return false;
    int fd = ConnectLocalSocket(path);
    if (fd >= 0)
        close(fd);
    return fd < 0 && errno == ECONNREFUSED;
}

// A FIFO of ours that no process holds open: both sides open it for reading and writing,
// so a write-only open finds a reader while either lives.
bool DeadEvent(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != geteuid())
        return false;
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return errno == ENXIO;
}

} // namespace

void RemoveLeftoversOfEndedRuns()
{
    const std::string dir = PrivateRuntimeDir();
    if (dir.empty())
        return;
    std::vector<std::string> liveEvents;
    for (const std::string& name : Names(dir)) {
        const std::string path = dir + "/" + name;
        if (!LaunchGuidOf(name, LaunchObject::kChannel, kRuntimeFilePrefix).empty() && DeadChannel(path))
            unlink(path.c_str());
        std::string guid = LaunchGuidOf(name, LaunchObject::kEvent, kRuntimeFilePrefix);
        if (!guid.empty()) {
            if (DeadEvent(path))
                unlink(path.c_str());
            else
                liveEvents.push_back(guid);
        }
    }
    // The blocks: their names go once both sides hold them, so one still there belongs to
    // a launch that never got that far, unless its event is alive.
    const std::string shmPrefix = ShmPrefix();
    const time_t now = time(nullptr);
    for (const std::string& name : Names("/dev/shm")) {
        std::string guid = LaunchGuidOf(name, LaunchObject::kBlock, shmPrefix);
        if (guid.empty() || std::find(liveEvents.begin(), liveEvents.end(), guid) != liveEvents.end())
            continue;
        struct stat st {};
        if (lstat(("/dev/shm/" + name).c_str(), &st) == 0 && st.st_uid == geteuid() && now - st.st_mtime > kBlockGraceSeconds)
            shm_unlink(("/" + name).c_str());
    }
}

std::string NewGuidText()
{
    unsigned char b[16];
    if (!FillRandomBytes(b, sizeof b))
        return {};
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    char text[kLaunchGuidLength + 1];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1],
        b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

} // namespace platform
