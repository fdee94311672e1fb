#include "ShellOpen.h"

#include <windows.h>

#include <shellapi.h>

#include "WinText.h"

namespace platform {

namespace {

// The program registered for the page's kind gets it; no command line is built.
bool ShellOpen(const std::wstring& target)
{
    HINSTANCE result = ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<intptr_t>(result) > 32;
}

} // namespace

bool OpenWebPage(const std::string& address)
{
    return IsWebPageAddress(address) && ShellOpen(WideFromUtf8(address));
}

bool OpenPageFile(const std::string& path)
{
    // A drive's absolute path, in the system's own separators.
    if (!IsPageFileName(path) || path.size() < 3 || path[1] != ':' || (path[2] != '/' && path[2] != '\\'))
        return false;
    std::wstring target = WideFromUtf8(path);
    for (wchar_t& c : target) {
        if (c == L'/')
            c = L'\\';
    }
    return ShellOpen(target);
}

} // namespace platform
