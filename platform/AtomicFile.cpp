#include "AtomicFile.h"

#include "Descriptors.h"
#include "WinError.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include <dirent.h>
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

// Whether name is one mkostemp gave the new file of a replacement of one of the targets:
// "<target>.tmp-" and six ASCII letters or digits.
bool IsReplacementOf(std::string_view name, const std::vector<std::string>& targets)
{
    constexpr std::string_view mark = ".tmp-";
    constexpr size_t kRandom = 6;
    if (name.size() < mark.size() + kRandom)
        return false;
    for (char c : name.substr(name.size() - kRandom))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    const std::string_view stem = name.substr(0, name.size() - kRandom);
    for (const std::string& target : targets)
        if (stem.size() == target.size() + mark.size() && stem.starts_with(target) && stem.ends_with(mark))
            return true;
    return false;
}

} // namespace

void RemoveUnfinishedReplacements(const std::string& folder, const std::vector<std::string>& names)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        struct stat st {};
        if (!IsReplacementOf(entry->d_name, names) || fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode) && st.st_uid == geteuid())
            unlinkat(fd, entry->d_name, 0);
    }
    closedir(dir);
}

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path), temp_(path + ".tmp-XXXXXX")
{
    // mkostemp creates a new file only (O_CREAT | O_EXCL: nothing at the name, a link
    // included, is followed or reused), with mode 0600 whatever the umask.
    fd_ = mkostemp(temp_.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0)
        error_ = LastWinError();
}

AtomicFileWriter::~AtomicFileWriter()
{
    Discard();
}

void AtomicFileWriter::Discard()
{
    if (fd_ < 0)
        return;
    close(fd_);
    fd_ = -1;
    unlink(temp_.c_str());
}

void AtomicFileWriter::Write(std::string_view bytes)
{
    if (error_ == 0 && fd_ >= 0)
        error_ = WriteAll(fd_, bytes);
}

uint32_t AtomicFileWriter::Commit()
{
    if (error_ != 0 || fd_ < 0) {
        Discard();
        return error_;
    }
    if (fsync(fd_) != 0)
        error_ = LastWinError();
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 && error_ == 0)
        error_ = LastWinError();
    if (error_ == 0 && rename(temp_.c_str(), path_.c_str()) != 0)
        error_ = LastWinError();
    if (error_ != 0) {
        unlink(temp_.c_str());
        return error_;
    }
    SyncFolderOf(path_);
    return 0;
}

uint32_t ReplaceFileAtomically(const std::string& path, std::string_view content)
{
    AtomicFileWriter file(path);
    file.Write(content);
    return file.Commit();
}

} // namespace platform
