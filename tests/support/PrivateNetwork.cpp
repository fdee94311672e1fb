#include "PrivateNetwork.h"

#include <cstring>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmor::test {

namespace {

// A fresh namespace has its loopback down.
bool LoopbackUp()
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    close(fd);
    return up;
}

} // namespace

PrivateNetwork::PrivateNetwork()
{
    isolated_ = unshare(CLONE_NEWNET) == 0 && LoopbackUp();
    if (isolated_)
        return;
    // One test of the machine at a time; the lock goes with the process however it ends.
    lock_ = open("/tmp/velmor-test-core-ports.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_ >= 0)
        flock(lock_, LOCK_EX);
}

PrivateNetwork::~PrivateNetwork()
{
    if (lock_ >= 0)
        close(lock_);
}

} // namespace velmor::test
