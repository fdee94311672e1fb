#include "HeldFolder.h"

#include <windows.h>

#include "platform/WinText.h"

namespace velmor::test {

// Opened for writing with read sharing, as the program does, and with delete sharing too,
// so that the test's clean-up can remove the folder once the handle has gone.
HeldFolder::HeldFolder(const std::string& path)
{
    HANDLE folder = CreateFileW(platform::WideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return;
    handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(folder));
    held_ = true;
}

HeldFolder::~HeldFolder()
{
    if (held_)
        CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle_)));
}

} // namespace velmor::test
