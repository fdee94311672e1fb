#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Writes all of data to a file, pipe, terminal or socket, going on after interruptions and
// short writes; a peer that went away gives an error, never SIGPIPE. 0 or the Windows error.
uint32_t WriteAll(int fd, std::string_view data);

} // namespace platform
