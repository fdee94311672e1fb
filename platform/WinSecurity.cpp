/*
 * Reads the process token to find the current user's SID, and builds protected SDDL access lists
 * from it for the objects the program creates. IsTrustedSid compares a SID against the
 * administrators, the local system, the token's user and default owner, and the installer service.
 * PrivateAttributes turns one of those SDDL strings into a security descriptor it owns and frees.
 * An empty SDDL, from an unreadable token, leaves it without a descriptor, so Get() gives null.
 */
#include "WinSecurity.h"

#include <vector>

#include <sddl.h>

namespace platform {

namespace {

// The installer service's account (NT SERVICE\TrustedInstaller), which owns the system's
// own folders.
constexpr wchar_t kTrustedInstaller[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// One piece of the process token: its user or the owner of what it makes.
std::vector<BYTE> TokenPart(TOKEN_INFORMATION_CLASS kind)
{
    // On any failure the result is an empty buffer, which every caller treats as "no SID".
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    // The first call is expected to fail and only reports the size needed; a size of zero means
    // the query itself failed.
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size))
        buffer.clear();
    CloseHandle(token);
    return buffer;
}

// The SID points into the user vector, so that vector must outlive every use of the result.
PSID UserSid(std::vector<BYTE>& user)
{
    return user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

} // namespace

std::wstring CurrentUserSidText()
{
    std::vector<BYTE> user = TokenPart(TokenUser);
    LPWSTR text = nullptr;
    if (!UserSid(user) || !ConvertSidToStringSidW(UserSid(user), &text))
        return {};
    std::wstring sid = text;
    LocalFree(text);
    return sid;
}

bool IsTrustedSid(PSID sid)
{
    if (!sid || !IsValidSid(sid))
        return false;
    // The cheap well-known checks come first; each later check opens the token again or allocates
    // a SID.
    if (IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid))
        return true;
    std::vector<BYTE> user = TokenPart(TokenUser);
    if (UserSid(user) && EqualSid(sid, UserSid(user)))
        return true;
    std::vector<BYTE> owner = TokenPart(TokenOwner);
    if (!owner.empty() && EqualSid(sid, reinterpret_cast<TOKEN_OWNER*>(owner.data())->Owner))
        return true;
    // The installer SID is allocated by the conversion and must be released with LocalFree. A
    // failed conversion counts as untrusted.
    PSID installer = nullptr;
    if (!ConvertStringSidToSidW(kTrustedInstaller, &installer))
        return false;
    const bool trusted = EqualSid(sid, installer) != FALSE;
    LocalFree(installer);
    return trusted;
}

std::wstring UserOnlySddl()
{
    const std::wstring user = CurrentUserSidText();
    // For a user SID U this gives "D:P(A;;GA;;;U)": a protected DACL with one ACE granting generic
    // all access to U.
    return user.empty() ? std::wstring() : L"D:P(A;;GA;;;" + user + L")";
}

std::wstring OwnerOnlySddl(bool folder)
{
    const std::wstring user = CurrentUserSidText();
    if (user.empty())
        return {};
    // OICI makes the ACEs inherit to child objects and child folders. A file's ACEs get no inherit
    // flags.
    const std::wstring inherit = folder ? L"OICI" : L"";
    std::wstring sddl = L"D:P";
    // With folder true this gives "D:P(A;OICI;FA;;;U)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", which is
    // full file access for the user, the local system and the built-in administrators.
    for (const std::wstring& who : {user, std::wstring(L"SY"), std::wstring(L"BA")})
        sddl += L"(A;" + inherit + L";FA;;;" + who + L")";
    return sddl;
}

PrivateAttributes::PrivateAttributes(const std::wstring& sddl)
{
    attributes_.nLength = sizeof attributes_;
    attributes_.bInheritHandle = FALSE;
    if (sddl.empty()
        || !ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
            &attributes_.lpSecurityDescriptor, nullptr)) {
        attributes_.lpSecurityDescriptor = nullptr;
        // An empty SDDL calls nothing, so the last error may be zero. ERROR_ACCESS_DENIED stands
        // in then, so a failure never reports as success.
        error_ = GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED;
    }
}

PrivateAttributes::~PrivateAttributes()
{
    LocalFree(attributes_.lpSecurityDescriptor);
}

PACL PrivateAttributes::Dacl() const
{
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    // Null when there is no descriptor, the query fails or the descriptor has no DACL. The ACL
    // points into the owned descriptor and is valid only while this object lives.
    if (!attributes_.lpSecurityDescriptor
        || !GetSecurityDescriptorDacl(attributes_.lpSecurityDescriptor, &present, &acl, &defaulted) || !present)
        return nullptr;
    return acl;
}

} // namespace platform
