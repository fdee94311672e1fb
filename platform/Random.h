#pragma once

#include <cstddef>

namespace platform {

// Fills buffer with bytes from the system's random source (the kernel's CSPRNG). False
// when the source cannot deliver them all; the buffer is then not to be used.
bool FillRandomBytes(void* buffer, size_t size);

} // namespace platform
