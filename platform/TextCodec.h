#pragma once

#include <string>
#include <string_view>

namespace platform {

// Strict conversions between UTF-8 and UTF-16: an invalid sequence (a lone continuation
// byte, an overlong form, a surrogate encoded in UTF-8, an unpaired surrogate) fails
// instead of being replaced. Both return false and leave out untouched on failure.
bool Utf8ToUtf16(std::string_view in, std::u16string& out);
bool Utf16ToUtf8(std::u16string_view in, std::string& out);

// Lenient forms for display of received text: invalid input becomes U+FFFD.
std::u16string Utf8ToUtf16Lossy(std::string_view in);
std::string Utf16ToUtf8Lossy(std::u16string_view in);

// Received text as the core's configuration files hold it. NextCharacter reads one code
// point at `at` and moves past it: a sequence cut short by a byte that does not continue it
// ends before that byte, and whatever is not a character (a byte that cannot lead, a
// surrogate, a noncharacter such as U+FFFE, U+FFFF or U+FDD0 to U+FDEF, a value past
// U+10FFFF) reads as U+FFFD. CharactersOnly is the whole text read so, in UTF-8: two texts
// that differ only in such pieces come out the same.
char32_t NextCharacter(std::string_view text, size_t& at);
void AppendUtf8(std::string& out, char32_t code);
std::string CharactersOnly(std::string_view text);

} // namespace platform
