/*
 * The Windows side reads the user's Internet settings values to describe the proxy and needs no
 * environment for children. It breaks the store by adding a deny entry to the settings key's
 * access list. The key's earlier security descriptor is held from construction to destruction and
 * then written back.
 */
#include "DesktopProxyProbe.h"

#include <windows.h>

#include <aclapi.h>

#include "WinRegistry.h"
#include "platform/WinText.h"

namespace velmor::test {

namespace {

// A value of the user's Internet settings, as text (DWORDs in decimal); empty when missing.
std::string Value(const wchar_t* name)
{
    std::wstring value;
    if (!wintest::ReadUserValue(wintest::kInternetSettings, name, value))
        return {};
    return platform::Utf8FromWide(value);
}

} // namespace

std::string DesktopProxyState()
{
    const std::string enabled = Value(L"ProxyEnable");
    // A ProxyEnable of anything but 0 means manual, reported with the raw ProxyServer text;
    // otherwise a non-empty AutoConfigURL gives "auto <url>", and neither gives "none".
    if (!enabled.empty() && enabled != "0")
        return "manual " + Value(L"ProxyServer");
    const std::string autoConfig = Value(L"AutoConfigURL");
    return autoConfig.empty() ? "none" : "auto " + autoConfig;
}

void UseTheTestsDesktopProxyStore() {}

std::map<std::string, std::string> DesktopProxyEnvironment()
{
    return {};
}

// An access list that puts a denial of setting values and making subkeys for the user ahead
// of the key's own entries; the key's own security descriptor is kept to give back.
UnwritableDesktopProxyStore::UnwritableDesktopProxyStore()
{
    HKEY key = nullptr;
    // READ_CONTROL is needed to read the access list and WRITE_DAC to replace it; if the key
    // cannot be opened with both, ok_ stays false.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wintest::kInternetSettings, 0, READ_CONTROL | WRITE_DAC, &key) != ERROR_SUCCESS)
        return;
    PACL own = nullptr;
    PSECURITY_DESCRIPTOR saved = nullptr;
    HANDLE token = nullptr;
    std::string user;
    DWORD size = 0;
    if (GetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &own, nullptr, &saved)
            == ERROR_SUCCESS
        && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        // The first call has no buffer and only fills size; the second reads into a buffer of that
        // size, and a failure leaves user empty so no denial is built.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user.resize(size);
        if (!GetTokenInformation(token, TokenUser, user.data(), size, &size))
            user.clear();
        CloseHandle(token);
    }
    EXPLICIT_ACCESSW deny{};
    deny.grfAccessPermissions = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
    deny.grfAccessMode = DENY_ACCESS;
    deny.grfInheritance = NO_INHERITANCE;
    PACL denying = nullptr;
    SECURITY_DESCRIPTOR descriptor;
    if (!user.empty()) {
        BuildTrusteeWithSidW(&deny.Trustee, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
        // SetEntriesInAclW builds a new list with the deny entry ahead of the key's own entries.
        // ok_ is true only if every step succeeds, including writing the list to the key.
        ok_ = SetEntriesInAclW(1, &deny, own, &denying) == ERROR_SUCCESS
            && InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION)
            && SetSecurityDescriptorDacl(&descriptor, TRUE, denying, FALSE)
            && RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS;
    }
    if (denying)
        LocalFree(denying);
    RegCloseKey(key);
    // own points into saved, so saved is kept for the destructor only when the denial took;
    // otherwise it is freed here.
    if (ok_)
        saved_ = saved;
    else if (saved)
        LocalFree(saved);
}

UnwritableDesktopProxyStore::~UnwritableDesktopProxyStore()
{
    // Only a constructor that applied the denial leaves something to restore. The saved descriptor
    // is freed even if the key cannot be reopened.
    if (!saved_)
        return;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wintest::kInternetSettings, 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
        RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, saved_);
        RegCloseKey(key);
    }
    LocalFree(saved_);
}

} // namespace velmor::test
