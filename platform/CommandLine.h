#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The command line's arguments by the rules of the Windows C runtime, so one command line
// means the same on both systems: arguments are split at blanks and tabs outside double
// quotes; a double quote starts or ends a quoted part (inside one, "" is a literal quote);
// 2n backslashes before a quote give n backslashes and the quote acts, 2n+1 give n and a
// literal quote; other backslashes stay as they are. No shell is involved: nothing else in
// the text has a meaning.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

} // namespace platform
