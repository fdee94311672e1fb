#include "FileSystem.h"

#include <string>
#include <vector>

#include <windows.h>

#include <aclapi.h>
#include <shlobj.h>
#undef SetCurrentDirectory // the platform call of that name, not the macro of windows.h

#include "SystemInit.h"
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

namespace {

// Whether the SID is this process's user or the owner its new objects get (the
// administrators group, for an elevated administrator).
bool IsOwnSid(PSID sid)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    bool own = false;
    for (TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
        DWORD size = 0;
        GetTokenInformation(token, kind, nullptr, 0, &size);
        std::vector<BYTE> buffer(size ? size : 1);
        if (!GetTokenInformation(token, kind, buffer.data(), size, &size))
            continue;
        PSID mine = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                      : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
        own = own || EqualSid(sid, mine);
    }
    CloseHandle(token);
    return own;
}

// Whether the access list lets users at large (everyone, every signed-in user, the users
// or guests group, anonymous or interactive logons) write to the folder or what it holds.
bool OpensWriteToOthers(PACL acl)
{
    constexpr ACCESS_MASK kWrite = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_APPEND_DATA | FILE_DELETE_CHILD
        | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if (!(allowed->Mask & kWrite))
            continue;
        PSID sid = &allowed->SidStart;
        for (WELL_KNOWN_SID_TYPE broad : {WinWorldSid, WinAuthenticatedUserSid, WinBuiltinUsersSid,
                 WinBuiltinGuestsSid, WinAnonymousSid, WinInteractiveSid})
            if (IsWellKnownSid(sid, broad))
                return true;
    }
    return false;
}

} // namespace

bool IsOwnPrivateFolder(const std::string& path, std::string& why)
{
    why.clear();
    const std::wstring name = WideFromUtf8(path);
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        why = "it cannot be looked up (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        why = "it is not a folder";
        return false;
    }
    PSID owner = nullptr;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT,
        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &acl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        why = "its owner cannot be read (error " + std::to_string(error) + ")";
        return false;
    }
    if (!owner || !IsOwnSid(owner))
        why = "it belongs to another user";
    else if (!acl || OpensWriteToOthers(acl)) // no access list at all: open to everyone
        why = "other users can write to it";
    LocalFree(descriptor);
    return why.empty();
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
