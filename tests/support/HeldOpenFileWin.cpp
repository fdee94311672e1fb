#include "HeldOpenFile.h"

#include <windows.h>

#include "platform/TextCodec.h"

namespace velmor::test {

HeldOpenFile::HeldOpenFile(const std::string& path)
{
    const std::u16string wide = platform::Utf8ToUtf16Lossy(path);
    HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        handle_ = file;
}

HeldOpenFile::~HeldOpenFile()
{
    if (handle_)
        CloseHandle(handle_);
}

} // namespace velmor::test
