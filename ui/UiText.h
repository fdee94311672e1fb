#pragma once

#include <string>
#include <string_view>

#include <QString>

// Texts between the program's narrow (UTF-8) and wide (UTF-16) forms and the toolkit's.
// Received texts are shown without a validity check: an invalid sequence becomes U+FFFD.
inline QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QString FromWide(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}
