/*
 * The helper gives the process a private mount namespace, mounts one small tmpfs over a folder,
 * and fills it until writes report no space. Each step needs the one before it.
 */
#include "FullFileSystem.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace velmor::test {

FullFileSystem::FullFileSystem()
{
    // The mounts made here must not reach the machine's namespace.
    isolated_ = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

FullFileSystem::~FullFileSystem()
{
    Unmount();
}

void FullFileSystem::Unmount()
{
    // MNT_DETACH removes the mount even while something still uses it.
    if (!mounted_.empty())
        umount2(mounted_.c_str(), MNT_DETACH);
    mounted_.clear();
}

bool FullFileSystem::MountOver(const std::string& folder)
{
    // Only one mount is allowed at a time, so a second call fails until Unmount. The tmpfs holds
    // 16 KiB.
    if (!isolated_ || !mounted_.empty() || mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k,mode=0700") != 0)
        return false;
    mounted_ = folder;
    return true;
}

bool FullFileSystem::Fill()
{
    if (mounted_.empty())
        return false;
    int fd = open((mounted_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::vector<char> block(1024, 'x');
    ssize_t written = 0;
    while ((written = write(fd, block.data(), block.size())) > 0) {
    }
    // Writing stops at the first write that is not positive; only an ENOSPC failure counts as
    // full.
    const bool full = written < 0 && errno == ENOSPC;
    close(fd);
    return full;
}

} // namespace velmor::test
