#pragma once

// Small helpers of the Windows platform tests.
#include <string>

#include <windows.h>

namespace wintest {

// True under Wine, where some answers differ from Windows (see the README).
inline bool RunningUnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A value of the current user's registry, as text (DWORDs in decimal); empty when missing.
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

// A folder of its own under the temporary folder, removed with its files on destruction.
class TempFolder final {
public:
    TempFolder()
    {
        wchar_t base[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, base);
        wchar_t name[MAX_PATH + 1];
        GetTempFileNameW(base, L"vel", 0, name);
        DeleteFileW(name);
        CreateDirectoryW(name, nullptr);
        path_ = name;
    }
    ~TempFolder() { Remove(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& path() const { return path_; }

private:
    static void Remove(const std::wstring& dir)
    {
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = found.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                std::wstring full = dir + L"\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(full);
                else
                    DeleteFileW(full.c_str());
            } while (FindNextFileW(find, &found));
            FindClose(find);
        }
        RemoveDirectoryW(dir.c_str());
    }

    std::wstring path_;
};

} // namespace wintest
