/*
 * Fills a buffer from BCryptGenRandom with the system-preferred generator, in pieces that fit its
 * ULONG length.
 */
#include "Random.h"

#include <windows.h>

#include <bcrypt.h>

namespace platform {

bool FillRandomBytes(void* buffer, size_t size)
{
    auto* out = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        // At most 2^30 bytes go to each call, so a larger size_t count still fits ULONG.
        ULONG chunk = size > (1u << 30) ? (1u << 30) : static_cast<ULONG>(size);
        if (BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
            return false;
        out += chunk;
        size -= chunk;
    }
    return true;
}

} // namespace platform
