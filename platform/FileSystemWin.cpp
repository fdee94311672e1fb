#include "FileSystem.h"

#include <string>
#include <vector>

#include <windows.h>

#include <aclapi.h>
#include <shlobj.h>
#undef SetCurrentDirectory // the platform call of that name, not the macro of windows.h

#include "SystemInit.h"
#include "WinSecurity.h"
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
    if (std::optional<std::string> env = EnvironmentValue("APPDATA"); env && !env->empty()) {
        dir = *env;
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

// Not what the folder above would pass on: a portable folder may be readable by every
// user of the machine, and the folders made here hold the settings and the core's secrets.
uint32_t MakeDirectory(const std::string& path)
{
    PrivateAttributes attributes(OwnerOnlySddl(true));
    if (!attributes.Get())
        return attributes.Error();
    return CreateDirectoryW(WideFromUtf8(path).c_str(), attributes.Get()) ? 0 : GetLastError();
}

uint32_t CreateOwnerOnlyFile(const std::string& path, bool truncate)
{
    const std::wstring name = WideFromUtf8(path);
    const DWORD found = GetFileAttributesW(name.c_str());
    if (found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // The user's own link to a file is left as it is; one is never emptied or written
        // through, and one that leads nowhere is an error, so no later open makes its file.
        if (truncate)
            return ERROR_ACCESS_DENIED;
        HANDLE target = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (target == INVALID_HANDLE_VALUE)
            return GetLastError();
        CloseHandle(target);
        return 0;
    }
    PrivateAttributes attributes(OwnerOnlySddl(false));
    if (!attributes.Get())
        return attributes.Error();
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE | WRITE_DAC, FILE_SHARE_READ, attributes.Get(),
        truncate ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    // A file that was there keeps its access list when it is emptied: it is made the user's
    // alone here, where its volume keeps access lists at all.
    DWORD error = 0;
    DWORD volumeFlags = 0;
    if (existed && truncate && GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &volumeFlags, nullptr, 0)
        && (volumeFlags & FILE_PERSISTENT_ACLS) && attributes.Dacl())
        error = SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
            nullptr, nullptr, attributes.Dacl(), nullptr);
    CloseHandle(file);
    return error;
}

namespace {

uint32_t LockDirectory(const std::string& path, FolderId* held, bool keep)
{
    HANDLE dir = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE)
        return GetLastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (held && GetFileInformationByHandle(dir, &info))
        *held = FolderId{info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    if (!keep)
        CloseHandle(dir);
    return 0;
}

} // namespace

uint32_t OpenDirectoryLocked(const std::string& path, FolderId* held)
{
    return LockDirectory(path, held, true);
}

uint32_t TestDirectoryLock(const std::string& path)
{
    return LockDirectory(path, nullptr, false);
}

} // namespace platform
