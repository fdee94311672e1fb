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

} // namespace platform
