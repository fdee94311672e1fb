#pragma once

#include <string>
#include <string_view>

// Strict conversions: an invalid sequence raises a failure report instead of passing as a
// replacement character. Empty in, empty out.
std::u16string Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::u16string_view text);

// Creates the last folder of path; an existing one is accepted. Any other error raises a
// failure report carrying the system error. Nonzero when the folder exists afterwards.
int CreateDirectoryChecked(const std::u16string& path);

// The separator of the platform's paths.
const char16_t* PathSeparator();
std::u16string_view PathSeparatorView();
std::u16string PathSeparatorString();
std::u16string& AppendPathSeparator(std::u16string& path);
