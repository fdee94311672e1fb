#include "TextCodec.h"

#include <cstdint>

namespace platform {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// How a byte run that is not UTF-8 reads.
enum class Reading {
    // Refused whole: the caller fails, or replaces and reads on.
    kStrict,
    // As the YAML library writes it, which the configuration writer matches byte for byte:
    // whatever the lead byte claims, in whatever form, and U+FFFD for the rest.
    kAsTheLibrary,
};

bool IsSurrogate(char32_t code)
{
    return code >= 0xD800 && code <= 0xDFFF;
}

bool IsNoncharacter(char32_t code)
{
    return (code & 0xFFFE) == 0xFFFE || (code >= 0xFDD0 && code <= 0xFDEF);
}

// Decodes the code point at in[i] and moves past it. Strict: false on anything that is
// not UTF-8, i left where it was. As the library: the lead byte alone gives the length
// (C0 to DF two bytes, E0 to EF three, F0 to FF four) and the bits are taken in whatever
// form they come (C1 81 is "A"); a byte that cannot lead, a sequence cut short (which
// ends before the byte that does not continue it), a surrogate, a noncharacter or a value
// past U+10FFFF reads as U+FFFD. Never false.
bool DecodeUtf8(std::string_view in, size_t& i, char32_t& cp, Reading reading)
{
    const bool strict = reading == Reading::kStrict;
    const auto lead = static_cast<uint8_t>(in[i]);
    if (lead < 0x80) {
        cp = lead;
        ++i;
        return true;
    }
    int length = 0;
    if (lead >= 0xC0)
        length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length == 0 || (strict && lead >= 0xF8)) {
        if (strict)
            return false;
        cp = kReplacementCharacter;
        ++i;
        return true;
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    char32_t code = lead & (0x7Fu >> length);
    size_t at = i + 1;
    for (int k = 1; k < length; ++k, ++at) {
        if (at == in.size() || (static_cast<uint8_t>(in[at]) & 0xC0) != 0x80) {
            if (strict)
                return false;
            cp = kReplacementCharacter;
            i = at;
            return true;
        }
        code = (code << 6) | (static_cast<uint8_t>(in[at]) & 0x3F);
    }
    const bool character = code <= 0x10FFFF && !IsSurrogate(code);
    if (strict && (!character || code < kLeast[length]))
        return false;
    cp = strict || (character && !IsNoncharacter(code)) ? code : kReplacementCharacter;
    i = at;
    return true;
}

void EncodeUtf16(char32_t cp, std::u16string& out)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

bool DecodeUtf16(std::u16string_view in, size_t& i, char32_t& cp)
{
    const char16_t c = in[i];
    if (c < 0xD800 || c > 0xDFFF) {
        cp = c;
        ++i;
        return true;
    }
    if (c >= 0xDC00 || i + 1 >= in.size())
        return false;
    const char16_t d = in[i + 1];
    if (d < 0xDC00 || d > 0xDFFF)
        return false;
    cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (d - 0xDC00);
    i += 2;
    return true;
}

void EncodeUtf8(char32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

bool Utf8ToUtf16(std::string_view in, std::u16string& out)
{
    std::u16string result;
    result.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        char32_t cp;
        if (!DecodeUtf8(in, i, cp, Reading::kStrict))
            return false;
        EncodeUtf16(cp, result);
    }
    out = std::move(result);
    return true;
}

bool Utf16ToUtf8(std::u16string_view in, std::string& out)
{
    std::string result;
    result.reserve(in.size() * 3);
    for (size_t i = 0; i < in.size();) {
        char32_t cp;
        if (!DecodeUtf16(in, i, cp))
            return false;
        EncodeUtf8(cp, result);
    }
    out = std::move(result);
    return true;
}

std::u16string Utf8ToUtf16Lossy(std::string_view in)
{
    std::u16string result;
    result.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        char32_t cp;
        if (!DecodeUtf8(in, i, cp, Reading::kStrict)) {
            cp = kReplacementCharacter;
            ++i;
        }
        EncodeUtf16(cp, result);
    }
    return result;
}

std::string Utf16ToUtf8Lossy(std::u16string_view in)
{
    std::string result;
    for (size_t i = 0; i < in.size();) {
        char32_t cp;
        if (!DecodeUtf16(in, i, cp)) {
            cp = kReplacementCharacter;
            ++i;
        }
        EncodeUtf8(cp, result);
    }
    return result;
}

char32_t NextCharacter(std::string_view text, size_t& at)
{
    char32_t code;
    DecodeUtf8(text, at, code, Reading::kAsTheLibrary);
    return code;
}

void AppendUtf8(std::string& out, char32_t code)
{
    EncodeUtf8(code, out);
}

std::string CharactersOnly(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();)
        AppendUtf8(out, NextCharacter(text, at));
    return out;
}

} // namespace platform
