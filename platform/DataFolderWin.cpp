// The facts of a folder as Windows gives them: owners and access lists of the folder, of
// the link that leads to it, and of every folder on its way from the root.
#include "DataFolderWin.h"

#include <cstdio>
#include <memory>

#include <aclapi.h>
#include <sddl.h>

#include "WinSecurity.h"
#include "WinText.h"

namespace platform {

namespace {

// What lets someone change what a folder holds, or what its path leads to.
constexpr ACCESS_MASK kWriteRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_EA | FILE_DELETE_CHILD
    | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
// What lets someone rename a folder or an entry of it (or give themselves the right to).
constexpr ACCESS_MASK kRenameRights = DELETE | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;

std::string SidText(PSID sid)
{
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return "an unreadable SID";
    std::string result = Utf8FromWide(text);
    LocalFree(text);
    return result;
}

Principal PrincipalOf(PSID sid)
{
    Principal who{Principal::Kind::kGroup, SidText(sid), {}, {}};
    for (WELL_KNOWN_SID_TYPE anyone : {WinWorldSid, WinAnonymousSid, WinBuiltinGuestsSid, WinNullSid})
        if (IsWellKnownSid(sid, anyone))
            who.kind = Principal::Kind::kEveryone;
    if (IsWellKnownSid(sid, WinAuthenticatedUserSid))
        who.kind = Principal::Kind::kSignedIn;
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use = SidTypeUnknown;
    if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
        if (use == SidTypeUser && who.kind == Principal::Kind::kGroup)
            who.kind = Principal::Kind::kUser;
        who.name = (domainSize ? Utf8FromWide(domain) + "\\" : std::string()) + Utf8FromWide(name) + " (" + who.id + ")";
    } else {
        who.name = who.id;
    }
    return who;
}

std::string AccessText(ACCESS_MASK mask)
{
    char text[32];
    std::snprintf(text, sizeof text, "access 0x%08lX", static_cast<unsigned long>(mask));
    return text;
}

// Who the access list lets do any of rights, besides the trusted. Entries that only pass
// on to what the folder will hold, and those naming whoever will create or own an object,
// say nothing about the folder itself.
void AddGranted(PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK rights, Change::Way way, const std::string& folder,
    FolderFacts& facts)
{
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) || !present || !acl) {
        // No access list at all lets everyone do everything.
        facts.changes.push_back(Change{Principal{Principal::Kind::kEveryone, "S-1-1-0", "everyone", {}}, way, folder,
            "no access list"});
        return;
    }
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace))
            continue;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        if ((header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
            || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = &allowed->SidStart;
        if (!(allowed->Mask & rights) || IsTrustedSid(sid) || IsWellKnownSid(sid, WinCreatorOwnerSid)
            || IsWellKnownSid(sid, WinCreatorOwnerRightsSid))
            continue;
        facts.changes.push_back(Change{PrincipalOf(sid), way, folder, AccessText(allowed->Mask)});
    }
}

PSID OwnerOf(PSECURITY_DESCRIPTOR descriptor)
{
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    return GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ? owner : nullptr;
}

// A handle closed with its owner.
struct HandleCloser {
    void operator()(void* handle) const
    {
        if (handle && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle OpenForReading(const std::wstring& path, bool linkItself)
{
    HANDLE handle = CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (linkItself ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// The descriptors read for one check, freed with it.
struct Descriptors {
    ~Descriptors()
    {
        for (const FolderSecurity& read : chain)
            LocalFree(read.descriptor);
    }
    std::vector<FolderSecurity> chain;
};

std::string ErrorText(const std::string& what, DWORD error)
{
    return what + " cannot be looked up (error " + std::to_string(error) + ")";
}

bool ReadOpened(HANDLE handle, SECURITY_INFORMATION parts, FolderSecurity::Role role, const std::wstring& path,
    Descriptors& read, std::string& why)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetSecurityInfo(handle, SE_FILE_OBJECT, parts, nullptr, nullptr, nullptr, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        why = ErrorText("the access list of " + Utf8FromWide(path), error);
        return false;
    }
    read.chain.push_back(FolderSecurity{role, Utf8FromWide(path), descriptor});
    return true;
}

// Every folder from path up to the root, as folders someone could rename an entry of.
bool ReadAbove(const std::wstring& path, bool itself, Descriptors& read, std::string& why)
{
    std::vector<std::wstring> folders = FoldersAbove(path);
    if (itself)
        folders.insert(folders.begin(), path);
    for (const std::wstring& folder : folders) {
        Handle handle = OpenForReading(folder, false);
        if (!handle) {
            why = ErrorText(Utf8FromWide(folder), GetLastError());
            return false;
        }
        if (!ReadOpened(handle.get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, FolderSecurity::Role::kAbove,
                folder, read, why))
            return false;
    }
    return true;
}

// The path the system reached the opened folder by, without "\\?\" (a share as "\\").
bool FinalPath(HANDLE handle, std::wstring& path)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0)
            return false;
        if (n < buffer.size()) {
            path.assign(buffer.data(), n);
            break;
        }
        buffer.resize(n + 1);
    }
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        path = L"\\" + path.substr(7);
    else if (path.rfind(L"\\\\?\\", 0) == 0)
        path = path.substr(4);
    return true;
}

} // namespace

std::vector<std::wstring> FoldersAbove(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    // The root: "C:\", or "\\server\share\".
    size_t root = 0;
    if (path.rfind(L"\\\\", 0) == 0) {
        size_t share = path.find(L'\\', 2);
        size_t end = share == std::wstring::npos ? std::wstring::npos : path.find(L'\\', share + 1);
        root = end == std::wstring::npos ? path.size() : end + 1;
    } else if (path.size() >= 2 && path[1] == L':') {
        root = 3;
    }
    while (path.size() > root && path.back() == L'\\')
        path.pop_back();
    std::vector<std::wstring> above;
    while (root > 0 && path.size() > root) {
        const size_t cut = path.find_last_of(L'\\');
        if (cut == std::wstring::npos)
            break;
        path = cut + 1 <= root ? path.substr(0, root) : path.substr(0, cut);
        above.push_back(path);
    }
    return above;
}

FolderFacts FactsFromDescriptors(const std::string& path, const std::vector<FolderSecurity>& chain)
{
    FolderFacts facts;
    facts.path = path;
    for (const FolderSecurity& read : chain) {
        PSID owner = OwnerOf(read.descriptor);
        const bool stranger = owner && !IsTrustedSid(owner);
        switch (read.role) {
        case FolderSecurity::Role::kLink:
            if (stranger)
                facts.linkMaker = PrincipalOf(owner);
            break;
        case FolderSecurity::Role::kFolder:
            if (stranger)
                facts.owner = PrincipalOf(owner);
            AddGranted(read.descriptor, kWriteRights, Change::Way::kWrite, read.path, facts);
            break;
        case FolderSecurity::Role::kAbove:
            // An owner may always rewrite the access list, and so give itself the right.
            if (stranger)
                facts.changes.push_back(Change{PrincipalOf(owner), Change::Way::kRename, read.path, "its owner"});
            AddGranted(read.descriptor, kRenameRights, Change::Way::kRename, read.path, facts);
            break;
        }
    }
    return facts;
}

bool ReadFolderFacts(const std::string& path, FolderFacts& facts, FolderId& id, std::string& why)
{
    facts = FolderFacts{};
    facts.path = path;
    std::wstring named = WideFromUtf8(path);
    while (named.size() > 3 && (named.back() == L'\\' || named.back() == L'/'))
        named.pop_back();
    Handle entry = OpenForReading(named, true);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!entry || !GetFileInformationByHandle(entry.get(), &info)) {
        why = ErrorText("it", GetLastError());
        return false;
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        why = "it is not a folder";
        return false;
    }
    const bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    Handle target = link ? OpenForReading(named, false) : nullptr;
    HANDLE folder = link ? target.get() : entry.get();
    std::wstring real;
    DWORD volumeFlags = 0;
    if (!folder || !GetFileInformationByHandle(folder, &info) || !FinalPath(folder, real)
        || !GetVolumeInformationByHandleW(folder, nullptr, 0, nullptr, nullptr, &volumeFlags, nullptr, 0)) {
        why = ErrorText("it", GetLastError());
        return false;
    }
    id = FolderId{info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    facts.accessLists = (volumeFlags & FILE_PERSISTENT_ACLS) != 0;
    if (!facts.accessLists)
        return true;

    Descriptors read;
    // A link stands in the folder that holds it: whoever made it, and whoever can replace
    // it there, decides where the path leads.
    if (link) {
        std::vector<std::wstring> holder = FoldersAbove(named);
        if (!ReadOpened(entry.get(), OWNER_SECURITY_INFORMATION, FolderSecurity::Role::kLink, named, read, why)
            || (!holder.empty() && !ReadAbove(holder.front(), true, read, why)))
            return false;
    }
    if (!ReadOpened(folder, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, FolderSecurity::Role::kFolder, real,
            read, why)
        || !ReadAbove(real, false, read, why))
        return false;
    facts = FactsFromDescriptors(path, read.chain);
    return true;
}

} // namespace platform
