#include "AtomicFile.h"

#include <windows.h>

#include "Random.h"
#include "WinText.h"

namespace platform {

uint32_t ReplaceFileAtomically(const std::string& path, std::string_view content)
{
    unsigned char salt[6];
    if (!FillRandomBytes(salt, sizeof salt))
        return ERROR_GEN_FAILURE;
    std::string temp = path + ".tmp-";
    for (unsigned char b : salt)
        temp += "0123456789abcdef"[b >> 4], temp += "0123456789abcdef"[b & 15];
    std::wstring wideTemp = WideFromUtf8(temp);

    // A new file only (never one a racing process prepared), not shared while it is written.
    HANDLE file = CreateFileW(wideTemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    uint32_t error = 0;
    while (error == 0 && !content.empty()) {
        DWORD chunk = content.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(content.size());
        DWORD written = 0;
        if (!WriteFile(file, content.data(), chunk, &written, nullptr))
            error = GetLastError();
        else
            content.remove_prefix(written);
    }
    if (error == 0 && !FlushFileBuffers(file))
        error = GetLastError();
    CloseHandle(file);
    if (error == 0
        && !MoveFileExW(wideTemp.c_str(), WideFromUtf8(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    if (error != 0)
        DeleteFileW(wideTemp.c_str());
    return error;
}

} // namespace platform
