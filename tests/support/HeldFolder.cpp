/*
 * The folder is opened and a non-blocking exclusive flock is taken, kept until the destructor
 * closes the descriptor.
 */
#include "HeldFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velmor::test {

HeldFolder::HeldFolder(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    handle_ = fd;
    // If another holder has the lock, held_ is false, but the descriptor is still kept and closed.
    held_ = flock(fd, LOCK_EX | LOCK_NB) == 0;
}

HeldFolder::~HeldFolder()
{
    if (handle_ >= 0)
        close(static_cast<int>(handle_));
}

} // namespace velmor::test
