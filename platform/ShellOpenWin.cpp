#include "ShellOpen.h"

#include <windows.h>

#include <shellapi.h>

#include "WinText.h"

namespace platform {

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i] != '\0'; ++i) {
        if (i >= text.size())
            return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

bool OpenWebPage(const std::string& address)
{
    if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://"))
        return false;
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7F)
            return false;
    }
    // The address goes to the browser registered for its scheme; no command line is built.
    HINSTANCE result = ShellExecuteW(nullptr, L"open", WideFromUtf8(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<intptr_t>(result) > 32;
}

} // namespace platform
