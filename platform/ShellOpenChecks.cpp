/*
 * Checks that a name can reach the system opener as one argument. It must be an http or https
 * address, or a path ending in ".html", matched without regard to case, with no blank, control
 * character or double quote.
 */
#include "ShellOpen.h"

namespace platform {

namespace {

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        // Only the text is lowered, so every prefix passed here must already be lower case.
        if (Lower(text[i]) != prefix[i])
            return false;
    }
    return true;
}

// One argument as it stands, whatever splits or quotes a command line.
bool IsOneWord(std::string_view text)
{
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7F || c == '"')
            return false;
    }
    return !text.empty();
}

} // namespace

bool IsWebPageAddress(std::string_view address)
{
    return (StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://")) && IsOneWord(address);
}

bool IsPageFileName(std::string_view path)
{
    constexpr std::string_view kSuffix = ".html";
    // The length test refuses a bare ".html" with nothing before it.
    return path.size() > kSuffix.size() && StartsWithNoCase(path.substr(path.size() - kSuffix.size()), kSuffix)
        && IsOneWord(path);
}

} // namespace platform
