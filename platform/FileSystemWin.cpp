#include "FileSystem.h"

#include <vector>

#include <windows.h>

#include <shlobj.h>
#undef SetCurrentDirectory // the platform call of that name, not the macro of windows.h

#include "WinText.h"

// The layer's own function of this name, not the system header's macro for the ANSI call.
#undef SetCurrentDirectory

namespace platform {

std::string CurrentDirectory()
{
    DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0)
        return {};
    std::vector<wchar_t> buf(size);
    DWORD n = GetCurrentDirectoryW(size, buf.data());
    if (n == 0 || n >= size)
        return {};
    return Utf8FromWide({buf.data(), n});
}

bool SetCurrentDirectory(const std::string& path)
{
    return SetCurrentDirectoryW(WideFromUtf8(path).c_str()) != FALSE;
}

std::string ModulePath()
{
    std::vector<wchar_t> buf(MAX_PATH);
    while (true) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return {};
        if (n < buf.size())
            return Utf8FromWide({buf.data(), n});
        buf.resize(buf.size() * 2);
    }
}

// The system names the program with backslashes; a slash separates as well.
std::string ModuleFolder()
{
    std::string path = ModulePath();
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string RoamingAppDataDir()
{
    // %APPDATA% first, as the shell itself sets it for the session (and tests point it at a
    // folder of their own); the known folder otherwise.
    std::string dir;
    if (const wchar_t* env = _wgetenv(L"APPDATA"); env && *env) {
        dir = Utf8FromWide(env);
    } else {
        PWSTR path = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &path)))
            dir = Utf8FromWide(path);
        CoTaskMemFree(path);
    }
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/')
        dir += '\\';
    return dir;
}

uint32_t PathStatus(const std::string& path, bool& isDirectory)
{
    DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError();
    isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return 0;
}

uint32_t MakeDirectory(const std::string& path)
{
    return CreateDirectoryW(WideFromUtf8(path).c_str(), nullptr) ? 0 : GetLastError();
}

// Files here take the access list of their folder: the user's own profile folders, or the
// portable folder the user chose.
uint32_t CreateOwnerOnlyFile(const std::string& path, bool truncate)
{
    HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
        truncate ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(file);
    return 0;
}

uint32_t OpenDirectoryLocked(const std::string& path)
{
    HANDLE dir = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return dir == INVALID_HANDLE_VALUE ? GetLastError() : 0;
}

} // namespace platform
