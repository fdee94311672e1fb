/*
 * Fills a buffer from getrandom, looping because one call may return fewer bytes than were asked
 * for.
 */
#include "Random.h"

#include <cerrno>
#include <cstdint>

#include <sys/random.h>

namespace platform {

bool FillRandomBytes(void* buffer, size_t size)
{
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t n = getrandom(out + done, size - done, 0);
        if (n < 0) {
            // An interrupted call is retried instead of failing.
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace platform
