#pragma once

#include <string>

namespace platform {

// The system's own box for a notice, where the system has one (Windows): the information
// icon, an empty caption and OK, owned by the desktop's foreground window. A request to end
// the process (TerminationSignals, once installed) closes it as its OK would. Returns once
// it is answered; false at once where the system has no such box (the caller shows one of
// the toolkit's).
bool ShowSystemNotice(const std::u16string& text);

} // namespace platform
