#include "FileSystem.h"

#include "WinError.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string CurrentDirectory()
{
    std::vector<char> buf(PATH_MAX);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE)
            return {};
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

bool SetCurrentDirectory(const std::string& path)
{
    return chdir(path.c_str()) == 0;
}

std::string ModulePath()
{
    std::vector<char> buf(PATH_MAX);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0)
        return {};
    return std::string(buf.data(), static_cast<size_t>(n));
}

std::string ModuleFolder()
{
    std::string path = ModulePath();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string RoamingAppDataDir()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string dir;
    if (xdg && *xdg == '/') {
        dir = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home && *home) {
            dir = home;
        } else if (const passwd* pw = getpwuid(getuid())) {
            dir = pw->pw_dir;
        }
        dir += "/.config";
    }
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    // The roaming folder is always there on the desktops this layer stands in for; a fresh
    // account here may not have it yet.
    for (size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1))
        mkdir(dir.substr(0, slash).c_str(), 0700);
    return dir;
}

uint32_t PathStatus(const std::string& path, bool& isDirectory)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return LastWinError();
    isDirectory = S_ISDIR(st.st_mode);
    return 0;
}

uint32_t MakeDirectory(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) == 0)
        return 0;
    int err = errno;
    // A missing parent is ERROR_PATH_NOT_FOUND, as the folder's own absence would be.
    if (err == ENOENT)
        return winerr::kPathNotFound;
    return ErrnoToWinError(err);
}

uint32_t CreateOwnerOnlyFile(const std::string& path, bool truncate)
{
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
    int fd = -1;
    if (truncate) {
        fd = open(path.c_str(), flags | O_CREAT | O_TRUNC, 0600);
    } else {
        // Made only where nothing is; what is there already (the user's own link to a
        // file as well) is left as it is, and a link to nothing is an error, so that no
        // later open makes the file at its far end.
        fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
        struct stat st {};
        if (fd < 0 && errno == EEXIST)
            return stat(path.c_str(), &st) == 0 ? 0 : LastWinError();
    }
    if (fd < 0)
        return LastWinError();
    uint32_t error = truncate && fchmod(fd, 0600) != 0 ? LastWinError() : 0;
    close(fd);
    return error;
}

namespace {

uint32_t LockDirectory(const std::string& path, FolderId* held, bool keep)
{
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return LastWinError();
    struct stat st {};
    if (held && fstat(fd, &st) == 0)
        *held = FolderId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    // flock locks belong to the open file description, so a second open in this same
    // process conflicts with the first one, as a second write-open of the folder would.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        uint32_t err = errno == EWOULDBLOCK ? winerr::kSharingViolation : LastWinError();
        close(fd);
        return err;
    }
    if (!keep)
        close(fd);
    return 0;
}

} // namespace

uint32_t OpenDirectoryLocked(const std::string& path, FolderId* held)
{
    return LockDirectory(path, held, true);
}

uint32_t TestDirectoryLock(const std::string& path)
{
    return LockDirectory(path, nullptr, false);
}

} // namespace platform
