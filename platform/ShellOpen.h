#pragma once

#include <string>
#include <string_view>

namespace platform {

// The system's "open" action for web pages: the desktop's opener (xdg-open) or, on Windows,
// the program registered for the page's kind starts the user's browser on it; neither is
// waited for. The page's name reaches the opener as one argument, never through a shell: a
// name with a blank, a double quote or a control character is refused. True when the
// opener was started.

// An absolute http or https address; anything else is refused.
bool OpenWebPage(const std::string& address);
// A page file of ours: an absolute path ending in ".html"; anything else is refused.
bool OpenPageFile(const std::string& path);

// What both sides refuse: an address that is not http or https, a file that is not a page,
// a name with a blank, a double quote or a control character.
bool IsWebPageAddress(std::string_view address);
bool IsPageFileName(std::string_view path);

} // namespace platform
