#include "SystemInit.h"

#include <winsock2.h>
#include <windows.h>
#include <ole2.h>

#include "WinText.h"

namespace platform {

void OleInitialize()
{
    ::OleInitialize(nullptr);
}

void OleUninitialize()
{
    ::OleUninitialize();
}

void WinSockStartup()
{
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
}

void WinSockCleanup()
{
    WSACleanup();
}

std::optional<std::string> EnvironmentValue(const char* name)
{
    const wchar_t* value = _wgetenv(WideFromUtf8(name).c_str());
    if (!value)
        return std::nullopt;
    return Utf8FromWide(value);
}

} // namespace platform
