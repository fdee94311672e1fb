#include "Descriptors.h"

#include <io.h>
#include <windows.h>

namespace platform {

// Through the descriptor's system handle. WriteFile may take fewer bytes than asked (a pipe
// whose reader is slow), hence the loop; a reader that went away is a broken pipe.
uint32_t WriteAll(int fd, std::string_view data)
{
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE)
        return ERROR_INVALID_HANDLE;
    while (!data.empty()) {
        DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
        DWORD written = 0;
        if (!WriteFile(handle, data.data(), chunk, &written, nullptr))
            return GetLastError() == ERROR_NO_DATA ? ERROR_BROKEN_PIPE : GetLastError();
        data.remove_prefix(written);
    }
    return 0;
}

} // namespace platform
