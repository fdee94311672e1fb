#include "HeldOpenFile.h"

#include <windows.h>

namespace velmor::test {

HeldOpenFile::HeldOpenFile(const std::string& path)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        handle_ = file;
}

HeldOpenFile::~HeldOpenFile()
{
    if (handle_)
        CloseHandle(handle_);
}

} // namespace velmor::test
