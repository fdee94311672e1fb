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
    // The version word 0x0201 the program has always asked for; the result is not examined.
    WSADATA data{};
    WSAStartup(MAKEWORD(1, 2), &data);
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
