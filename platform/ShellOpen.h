#pragma once

#include <string>

namespace platform {

// Hands an absolute http or https address to the system's "open" action for web pages (the
// user's browser); anything else, or an address with blanks or control characters, is
// refused. True when the system took it. Windows only: elsewhere the desktop's own opener
// of the toolkit does this.
bool OpenWebPage(const std::string& address);

} // namespace platform
