/*
 * Runs byte strings through each UTF-8 and UTF-16 reader in the platform text codec and compares
 * every result with a table of expected outcomes. The strict converters must either succeed or
 * leave their output untouched. The lenient converters put U+FFFD in place of what they cannot
 * read. The code-point reader and CharactersOnly show how the configuration reader treats overlong
 * forms, surrogates, out-of-range values and noncharacters.
 */
#include "platform/TextCodec.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// U+FFFD, the replacement character the lenient readers and the configuration reader put in place
// of what they reject.
constexpr char16_t R = 0xFFFD;

// Gives the converted text on success and nothing on failure; the sentinel proves that a failing
// conversion writes nothing into its output, not even part of the text.
std::optional<std::u16string> Strict(std::string_view text)
{
    std::u16string out = u"untouched";
    if (platform::Utf8ToUtf16(text, out))
        return out;
    EXPECT_EQ(out, u"untouched");
    return std::nullopt;
}

// Reads the text one code point at a time, letting NextCharacter advance the position itself.
std::vector<char32_t> Characters(std::string_view text)
{
    std::vector<char32_t> codes;
    for (size_t at = 0; at < text.size();) {
        const size_t before = at;
        codes.push_back(platform::NextCharacter(text, at));
        // Each call must move forward and stay within the text; otherwise the loop would never end
        // or would read past the end, so the case is failed and the walk stops.
        if (at <= before || at > text.size()) {
            ADD_FAILURE() << "read from " << before << " to " << at;
            break;
        }
    }
    return codes;
}

// Byte runs that are not UTF-8, and their neighbours that are, through each reader of UTF-8:
// the strict conversion (nothing when it fails), the lenient one for display, and the
// configuration's reading, code point by code point and whole.
struct Utf8Case {
    const char* what;
    // The input, built with an explicit length where it holds a NUL so the NUL is not taken as its
    // end.
    std::string bytes;
    // Nothing here means the strict conversion must refuse the bytes.
    std::optional<std::u16string> strict;
    // Expected lenient output, which in these cases has one U+FFFD for each byte of a rejected
    // run; "overlong A" gives two, and "cut short by a letter" gives two followed by the 'A'.
    std::u16string lossy;
    // Expected code points, where a rejected or truncated run counts as a single U+FFFD; "cut
    // short by a letter" gives U+FFFD and then 'A'.
    std::vector<char32_t> characters;
    // The same code points written back as UTF-8, so a rejected run appears as the three bytes
    // that encode U+FFFD.
    std::string charactersOnly;
};

const Utf8Case kUtf8Cases[] = {
    {"plain", "Ab", u"Ab", u"Ab", {'A', 'b'}, "Ab"},
    {"NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::u16string(u"a\0b", 3), {'a', 0, 'b'},
        std::string("a\0b", 3)},
    {"two bytes", "\xC3\xA9", u"\u00E9", u"\u00E9", {0xE9}, "\xC3\xA9"},
    {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600", u"\U0001F600", {0x1F600}, "\xF0\x9F\x98\x80"},
    {"overlong NUL", "\xC0\x80", std::nullopt, {R, R}, {0}, std::string(1, '\0')},
    {"overlong A", "\xC1\x81", std::nullopt, {R, R}, {'A'}, "A"},
    {"overlong slash of three bytes", "\xE0\x80\xAF", std::nullopt, {R, R, R}, {'/'}, "/"},
    {"overlong NUL of four bytes", "\xF0\x80\x80\x80", std::nullopt, {R, R, R, R}, {0}, std::string(1, '\0')},
    {"high surrogate", "\xED\xA0\x80", std::nullopt, {R, R, R}, {R}, "\xEF\xBF\xBD"},
    {"low surrogate", "\xED\xBF\xBF", std::nullopt, {R, R, R}, {R}, "\xEF\xBF\xBD"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", std::nullopt, {R, R, R, R}, {R}, "\xEF\xBF\xBD"},
    {"five-byte lead", "\xF8\x88\x80\x80\x80", std::nullopt, {R, R, R, R, R}, {0x8000, R},
        "\xE8\x80\x80\xEF\xBF\xBD"},
    {"six-byte lead", "\xFC\x84\x80\x80\x80\x80", std::nullopt, {R, R, R, R, R, R}, {0x104000, R, R},
        "\xF4\x84\x80\x80\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"FF alone", "\xFF", std::nullopt, {R}, {R}, "\xEF\xBF\xBD"},
    {"lone continuation byte", "a\x80", std::nullopt, {'a', R}, {'a', R}, "a\xEF\xBF\xBD"},
    {"cut short by a letter", "\xE4\xB8" "A", std::nullopt, {R, R, 'A'}, {R, 'A'}, "\xEF\xBF\xBD" "A"},
    {"cut short by the end", "a\xE4\xB8", std::nullopt, {'a', R, R}, {'a', R}, "a\xEF\xBF\xBD"},
    {"noncharacter U+FFFE", "\xEF\xBF\xBE", u"\uFFFE", u"\uFFFE", {R}, "\xEF\xBF\xBD"},
    {"noncharacter U+FDD0", "\xEF\xB7\x90", u"\uFDD0", u"\uFDD0", {R}, "\xEF\xBF\xBD"},
    {"noncharacter U+10FFFF", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", u"\U0010FFFF", {R}, "\xEF\xBF\xBD"},
    {"last before the noncharacters", "\xEF\xB7\x8F", u"\uFDCF", u"\uFDCF", {0xFDCF}, "\xEF\xB7\x8F"},
};

TEST(TextCodec, EveryReaderOfUtf8ReadsAsItsHeaderSays)
{
    // Each case goes through all four readers, and its label names it in any failure.
    for (const Utf8Case& c : kUtf8Cases) {
        EXPECT_EQ(Strict(c.bytes), c.strict) << c.what;
        EXPECT_EQ(platform::Utf8ToUtf16Lossy(c.bytes), c.lossy) << c.what;
        EXPECT_EQ(Characters(c.bytes), c.characters) << c.what;
        EXPECT_EQ(platform::CharactersOnly(c.bytes), c.charactersOnly) << c.what;
    }
}

// Unpaired surrogates through each reader of UTF-16.
TEST(TextCodec, EveryReaderOfUtf16ReadsAsItsHeaderSays)
{
    // One case per UTF-16 input: the strict result, or nothing when it must fail, and the lenient
    // UTF-8 result.
    struct Case {
        const char* what;
        std::u16string units;
        std::optional<std::string> strict;
        std::string lossy;
    };
    const Case cases[] = {
        {"a pair", u"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"NUL", std::u16string(u"a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3)},
        {"high alone", std::u16string{0xD800, u'x'}, std::nullopt, "\xEF\xBF\xBDx"},
        {"high at the end", std::u16string{u'x', 0xDBFF}, std::nullopt, "x\xEF\xBF\xBD"},
        {"low alone", std::u16string{0xDC00}, std::nullopt, "\xEF\xBF\xBD"},
        {"low before high", std::u16string{0xDC00, 0xD800}, std::nullopt, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"noncharacter", u"\uFFFF", "\xEF\xBF\xBF", "\xEF\xBF\xBF"},
    };
    for (const Case& c : cases) {
        std::string out = "untouched";
        const bool converted = platform::Utf16ToUtf8(c.units, out);
        // A failed conversion is turned into nothing so that it can be compared with the expected
        // strict result.
        EXPECT_EQ(converted ? std::optional<std::string>(out) : std::nullopt, c.strict) << c.what;
        // A refused conversion must leave the sentinel as it was, just as Strict checks on the
        // UTF-8 side.
        if (!converted) {
            EXPECT_EQ(out, "untouched") << c.what;
        }
        EXPECT_EQ(platform::Utf16ToUtf8Lossy(c.units), c.lossy) << c.what;
    }
}

} // namespace
