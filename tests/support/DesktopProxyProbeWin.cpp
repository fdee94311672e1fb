#include "DesktopProxyProbe.h"

#include <cstring>

#include <windows.h>

#include <aclapi.h>

namespace velmor::test {

namespace {

constexpr wchar_t kInternetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A value of the user's Internet settings; empty when missing.
std::wstring Value(const wchar_t* name, DWORD& type)
{
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, name, RRF_RT_ANY, &type, nullptr, &size) != ERROR_SUCCESS)
        return {};
    std::wstring buffer(size / sizeof(wchar_t) + 2, L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, name, RRF_RT_ANY, &type, buffer.data(), &size) != ERROR_SUCCESS)
        return {};
    buffer.resize(size / sizeof(wchar_t));
    if (type != REG_DWORD)
        while (!buffer.empty() && buffer.back() == L'\0')
            buffer.pop_back();
    return buffer;
}

std::string Narrow(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

std::string DesktopProxyState()
{
    DWORD type = 0;
    const std::wstring enable = Value(L"ProxyEnable", type);
    DWORD enabled = 0;
    if (type == REG_DWORD && enable.size() * sizeof(wchar_t) >= sizeof enabled)
        std::memcpy(&enabled, enable.data(), sizeof enabled);
    if (enabled)
        return "manual " + Narrow(Value(L"ProxyServer", type));
    const std::wstring autoConfig = Value(L"AutoConfigURL", type);
    return autoConfig.empty() ? "none" : "auto " + Narrow(autoConfig);
}

std::map<std::string, std::string> DesktopProxyEnvironment()
{
    return {};
}

// An access list that puts a denial of setting values and making subkeys for the user ahead
// of the key's own entries; the key's own security descriptor is kept to give back.
UnwritableDesktopProxyStore::UnwritableDesktopProxyStore()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, READ_CONTROL | WRITE_DAC, &key) != ERROR_SUCCESS)
        return;
    PACL own = nullptr;
    PSECURITY_DESCRIPTOR saved = nullptr;
    HANDLE token = nullptr;
    std::string user;
    DWORD size = 0;
    if (GetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &own, nullptr, &saved)
            == ERROR_SUCCESS
        && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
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
        ok_ = SetEntriesInAclW(1, &deny, own, &denying) == ERROR_SUCCESS
            && InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION)
            && SetSecurityDescriptorDacl(&descriptor, TRUE, denying, FALSE)
            && RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS;
    }
    if (denying)
        LocalFree(denying);
    RegCloseKey(key);
    if (ok_)
        saved_ = saved;
    else if (saved)
        LocalFree(saved);
}

UnwritableDesktopProxyStore::~UnwritableDesktopProxyStore()
{
    if (!saved_)
        return;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
        RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, saved_);
        RegCloseKey(key);
    }
    LocalFree(saved_);
}

} // namespace velmor::test
