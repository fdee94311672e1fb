#pragma once

#include <string>
#include <string_view>

namespace platform {

// Strict conversions between UTF-8 and UTF-16: whatever is not UTF-8 (a byte that cannot
// lead a sequence, 80 to BF or F8 to FF; a sequence cut short; an overlong form such as
// C0 80 for NUL; a surrogate encoded in UTF-8; a value past U+10FFFF) or not UTF-16 (an
// unpaired surrogate) fails instead of being replaced. Noncharacters such as U+FFFE are
// taken. Both return false and leave out untouched on failure.
bool Utf8ToUtf16(std::string_view in, std::u16string& out);
bool Utf16ToUtf8(std::u16string_view in, std::string& out);

// Lenient forms for display of received text: where the strict reading fails, one U+FFFD
// takes the place of the first byte (or unpaired surrogate) and reading goes on after it,
// so an invalid sequence becomes a U+FFFD for each of its bytes (C0 80 gives two).
std::u16string Utf8ToUtf16Lossy(std::string_view in);
std::string Utf16ToUtf8Lossy(std::u16string_view in);

// Received text as the core's configuration files hold it, read as the YAML library reads
// it when it writes text (the configuration writer gives the library's bytes). NextCharacter
// reads one code point at `at` and moves past it. The lead byte alone gives the length of
// a sequence (C0 to DF two bytes, E0 to EF three, F0 to FF four) and its bits are taken in
// whatever form they come: an overlong form reads as what it spells (C1 81 as "A", C0 80 as
// NUL) and F8 88 80 80 as U+8000. A sequence cut short by a byte that does not continue it
// reads as U+FFFD and ends before that byte; a byte that cannot lead (80 to BF), a
// surrogate, a noncharacter (U+FFFE, U+FFFF and the last two of every plane, U+FDD0 to
// U+FDEF) and a value past U+10FFFF read as U+FFFD. CharactersOnly is the whole text read
// so, in UTF-8: two texts that differ only in what reads as U+FFFD come out the same.
char32_t NextCharacter(std::string_view text, size_t& at);
void AppendUtf8(std::string& out, char32_t code);
std::string CharactersOnly(std::string_view text);

} // namespace platform
