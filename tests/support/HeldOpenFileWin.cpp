/*
 * Holds an existing file open for reading, sharing read access only, until the destructor closes
 * the handle.
 */
#include "HeldOpenFile.h"

#include <windows.h>

#include "platform/WinText.h"

namespace velmor::test {

HeldOpenFile::HeldOpenFile(const std::string& path)
{
    HANDLE file = CreateFileW(platform::WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A failed open leaves handle_ null, which ok() reports.
    if (file != INVALID_HANDLE_VALUE)
        handle_ = file;
}

HeldOpenFile::~HeldOpenFile()
{
    if (handle_)
        CloseHandle(handle_);
}

} // namespace velmor::test
