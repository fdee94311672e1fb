#pragma once

// Text at the Windows API: the layer speaks UTF-8, the wide ("W") calls UTF-16.
#include <string>
#include <string_view>

#include "TextCodec.h"

namespace platform {

inline std::wstring WideFromUtf8(std::string_view text)
{
    std::u16string wide = Utf8ToUtf16Lossy(text);
    return std::wstring(wide.begin(), wide.end());
}

inline std::string Utf8FromWide(std::wstring_view text)
{
    return Utf16ToUtf8Lossy(std::u16string(text.begin(), text.end()));
}

} // namespace platform
