#include "Descriptors.h"

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

#include "WinError.h"

namespace platform {

uint32_t WriteAll(int fd, std::string_view data)
{
    bool socket = true;
    while (!data.empty()) {
        ssize_t n = socket ? send(fd, data.data(), data.size(), MSG_NOSIGNAL) : write(fd, data.data(), data.size());
        if (n < 0 && socket && errno == ENOTSOCK) {
            socket = false;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return LastWinError();
        if (n == 0)
            return winerr::kBrokenPipe;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

} // namespace platform
