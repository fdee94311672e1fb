#include "SystemInit.h"

#include <winsock2.h>
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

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

std::vector<std::string> ProgramArguments(int, char**)
{
    std::vector<std::string> arguments;
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            arguments.push_back(Utf8FromWide(wide[i]));
        LocalFree(wide);
    }
    return arguments;
}

// From the process's own environment block, the one its children inherit: the C runtime's
// copy of it may have passed through the system's code page.
std::optional<std::string> EnvironmentValue(const char* name)
{
    const std::wstring wideName = WideFromUtf8(name);
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(0);
        DWORD n = GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
            return std::nullopt;
        if (n < value.size()) {
            value.resize(n);
            return Utf8FromWide(value);
        }
        value.resize(n);
    }
}

} // namespace platform
