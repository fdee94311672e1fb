#include "DesktopProxyProbe.h"

#include <cstring>

#include <windows.h>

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

} // namespace velmor::test
