/*
 * Gives File and the path functions their POSIX form over raw descriptors. Open turns the mode
 * into open flags and keeps the descriptor in handle_, which Read, Write and Close then use, with
 * -1 meaning closed. Failures come back as Windows error numbers, 0 meaning success.
 */
#include "File.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Descriptors.h"
#include "WinError.h"

namespace platform {

File::~File()
{
    Close();
}

uint32_t File::Open(const std::string& path, Mode mode)
{
    // Reopening first lets go of any descriptor already held, so the earlier one is not leaked.
    Close();
    // O_CLOEXEC keeps the descriptor out of child programs, and O_NOCTTY stops a terminal path
    // from becoming the controlling terminal.
    int flags = O_CLOEXEC | O_NOCTTY;
    switch (mode) {
    case Mode::kRead: flags |= O_RDONLY; break;
    case Mode::kReadAppend: flags |= O_RDWR | O_APPEND; break;
    case Mode::kAppend: flags |= O_WRONLY | O_APPEND | O_CREAT; break;
    }
    int fd;
    // The open is retried while a signal interrupts it (EINTR). The 0600 mode only counts when
    // O_CREAT creates the file, which is for kAppend alone.
    do
        fd = open(path.c_str(), flags, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return LastWinError();
    handle_ = fd;
    return 0;
}

void File::Close()
{
    if (handle_ != -1)
        close(handle_);
    handle_ = -1;
}

size_t File::Read(char* buffer, size_t size, uint32_t& error)
{
    error = 0;
    if (handle_ == -1) {
        error = winerr::kInvalidHandle;
        return 0;
    }
    // An interrupted read is retried. A count of 0 with error 0 means end of file.
    for (;;) {
        ssize_t n = read(handle_, buffer, size);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR) {
            error = LastWinError();
            return 0;
        }
    }
}

uint32_t File::Write(std::string_view bytes)
{
    return handle_ == -1 ? winerr::kInvalidHandle : WriteAll(handle_, bytes);
}

uint32_t RemoveFile(const std::string& path)
{
    return unlink(path.c_str()) == 0 ? 0 : LastWinError();
}

uint32_t RenameFile(const std::string& from, const std::string& to)
{
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : LastWinError();
}

uint32_t FileSize(const std::string& path, uint64_t& size)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return LastWinError();
    // stat follows links, so a link to a folder is refused just as a folder is.
    if (S_ISDIR(st.st_mode))
        return winerr::kDirectory;
    size = static_cast<uint64_t>(st.st_size);
    return 0;
}

} // namespace platform
