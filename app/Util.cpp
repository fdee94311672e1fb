/*
 * Converts text between UTF-8 and UTF-16 through the platform codec, creates folders, and gives
 * the one-character path separator in several forms. Each failure goes through ThrowWin32 with
 * this file's source name, so callers get a failure report rather than a result to test.
 */
#include "Util.h"

#include "FailureReport.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "platform/WinError.h"

namespace {
constexpr char kSource[] = "Util";
constexpr char16_t kSeparator[] = u"/";
} // namespace

std::u16string Utf8ToWide(std::string_view text)
{
    if (text.empty())
        return {};
    std::u16string out;
    // The measuring pass is where an invalid sequence shows.
    if (!platform::Utf8ToUtf16(text, out))
        ThrowWin32(winerr::kNoUnicodeTranslation, kSource, 20);
    return out;
}

std::string WideToUtf8(std::u16string_view text)
{
    if (text.empty())
        return {};
    std::string out;
    if (!platform::Utf16ToUtf8(text, out))
        ThrowWin32(winerr::kNoUnicodeTranslation, kSource, 54);
    return out;
}

int CreateDirectoryChecked(const std::u16string& path)
{
    uint32_t error = platform::MakeDirectory(WideToUtf8(path));
    // An existing folder counts as success, so calling this twice for one path is harmless.
    if (error == 0 || error == winerr::kAlreadyExists)
        return 1;
    ThrowWin32(error, kSource, 105);
}

const char16_t* PathSeparator()
{
    return kSeparator;
}

std::u16string_view PathSeparatorView()
{
    return {kSeparator, 1};
}

std::u16string PathSeparatorString()
{
    return kSeparator;
}

std::u16string& AppendPathSeparator(std::u16string& path)
{
    return path.append(kSeparator);
}
