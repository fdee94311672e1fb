#pragma once

// The current user's registry as the Windows tests read it.
#include <cstring>
#include <string>

#include <windows.h>

namespace wintest {

// Where WinINet keeps the proxy setting of the default connection for every program.
inline constexpr wchar_t kInternetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A value of the current user's registry, as text (DWORDs in decimal); false when missing.
inline bool ReadUserValue(const wchar_t* key, const wchar_t* name, std::wstring& out)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    std::wstring buffer(size / sizeof(wchar_t) + 2, L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, &type, buffer.data(), &size) != ERROR_SUCCESS)
        return false;
    if (type == REG_DWORD) {
        DWORD value = 0;
        std::memcpy(&value, buffer.data(), sizeof value);
        out = std::to_wstring(value);
    } else {
        buffer.resize(size / sizeof(wchar_t));
        while (!buffer.empty() && buffer.back() == L'\0')
            buffer.pop_back();
        out = buffer;
    }
    return true;
}

} // namespace wintest
