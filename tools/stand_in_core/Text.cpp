/*
 * Text helpers for configuration checks: ASCII case folding, trimming, and IP literal detection
 * through inet_pton. It also has a scan that walks a buffer one UTF-8 sequence at a time. The scan
 * reports the first malformed sequence, or the first character outside YAML's printable set, with
 * its line number.
 */
#include "Text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "Sockets.h"

namespace velmor::standin {

std::string Lower(std::string text)
{
    // Only A to Z change; bytes of multi-byte UTF-8 sequences are 0x80 or above and pass through
    // unchanged.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    auto begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

bool IsIpLiteral(const std::string& text)
{
    // Sixteen bytes hold an IPv6 address; a bracketed form such as "[::1]" fails both parses.
    unsigned char buffer[16];
    return ::inet_pton(AF_INET, text.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

namespace {

bool Printable(char32_t c)
{
    return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E) || c == 0x85 || (c >= 0xA0 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// One UTF-8 sequence at text[at]; false when it is not one (cut short, overlong, a
// surrogate, past U+10FFFF, a byte that cannot lead).
bool Decode(const std::string& text, size_t& at, char32_t& code)
{
    const auto lead = static_cast<uint8_t>(text[at]);
    int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || at + static_cast<size_t>(length) > text.size())
        return false;
    // The lead keeps 7 minus length payload bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 =
    // 0xE9.
    code = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(text[at + static_cast<size_t>(i)]);
        if ((next & 0xC0) != 0x80)
            return false;
        code = (code << 6) | (next & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms fall below the least value for their length: C0 80 decodes to 0, under 0x80,
    // and is refused.
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    at += static_cast<size_t>(length);
    return true;
}

} // namespace

std::string UnacceptableCharacter(const std::string& text)
{
    size_t line = 1;
    for (size_t at = 0; at < text.size();) {
        char32_t code = 0;
        if (!Decode(text, at, code))
            return "invalid UTF-8 octet sequence at line " + std::to_string(line);
        if (!Printable(code)) {
            char hex[16];
            // Padded to at least four hex digits, so DEL is reported as #x007f.
            std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(code));
            return std::string("unacceptable character #x") + hex + ": control characters are not allowed (line "
                + std::to_string(line) + ")";
        }
        // The count rises only after the newline itself is checked, so an error is reported on the
        // line it is on; a lone carriage return does not start a line.
        if (code == '\n')
            ++line;
    }
    return {};
}

} // namespace velmor::standin
