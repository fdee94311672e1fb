#include "WakeSignal.h"

#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

std::unique_ptr<WakeSignal> WakeSignal::Create()
{
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<WakeSignal>(new WakeSignal(fd));
}

WakeSignal::~WakeSignal()
{
    close(fd_);
}

void WakeSignal::Set()
{
    uint64_t one = 1;
    // Nobody reads it: the count only grows, and the descriptor stays readable.
    (void)!write(fd_, &one, sizeof one);
}

} // namespace platform
