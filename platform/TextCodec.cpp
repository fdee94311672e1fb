#include "TextCodec.h"

#include <cstdint>

namespace platform {

namespace {

// Decodes one code point at in[i]; returns false on an invalid sequence.
bool DecodeUtf8(std::string_view in, size_t& i, char32_t& cp)
{
    const auto b0 = static_cast<uint8_t>(in[i]);
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    }
    int len;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return false;
    }
    if (i + len > in.size())
        return false;
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<uint8_t>(in[i + k]);
        if ((b & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    i += len;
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
        if (!DecodeUtf8(in, i, cp))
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
        if (!DecodeUtf8(in, i, cp)) {
            cp = 0xFFFD;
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
            cp = 0xFFFD;
            ++i;
        }
        EncodeUtf8(cp, result);
    }
    return result;
}

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The number of bytes a UTF-8 sequence with this lead byte claims; 0 for a byte that
// cannot lead one.
int SequenceLength(unsigned char lead)
{
    switch (lead >> 4) {
    case 0xC:
    case 0xD:
        return 2;
    case 0xE:
        return 3;
    case 0xF:
        return 4;
    default:
        return lead < 0x80 ? 1 : 0;
    }
}

} // namespace

char32_t NextCharacter(std::string_view text, size_t& at)
{
    const auto lead = static_cast<unsigned char>(text[at++]);
    int length = SequenceLength(lead);
    if (length == 0)
        return kReplacementCharacter;
    if (length == 1)
        return lead;
    char32_t code = lead & ~(0xFFu << (7 - length)) & 0xFFu;
    for (--length; length > 0; --length, ++at) {
        if (at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
            return kReplacementCharacter;
        code = (code << 6) | (static_cast<unsigned char>(text[at]) & 0x3F);
    }
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || (code & 0xFFFE) == 0xFFFE
        || (code >= 0xFDD0 && code <= 0xFDEF))
        return kReplacementCharacter;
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
