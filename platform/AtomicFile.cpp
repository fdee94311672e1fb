#include "AtomicFile.h"

#include "Descriptors.h"
#include "WinError.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The rename is only durable once the folder's entry is on disk too; a folder that cannot
// be synced (some file systems refuse) still holds the new file, so this is best effort.
void SyncFolderOf(const std::string& path)
{
    std::string::size_type slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

} // namespace

uint32_t ReplaceFileAtomically(const std::string& path, std::string_view content)
{
    std::vector<char> temp(path.begin(), path.end());
    const std::string_view suffix = ".tmp-XXXXXX";
    temp.insert(temp.end(), suffix.begin(), suffix.end());
    temp.push_back('\0');

    // mkostemp creates the file with mode 0600 whatever the umask.
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return LastWinError();

    uint32_t error = WriteAll(fd, content);
    if (error == 0 && fsync(fd) != 0)
        error = LastWinError();
    if (close(fd) != 0 && error == 0)
        error = LastWinError();
    if (error == 0 && rename(temp.data(), path.c_str()) != 0)
        error = LastWinError();
    if (error != 0) {
        unlink(temp.data());
        return error;
    }
    SyncFolderOf(path);
    return 0;
}

} // namespace platform
