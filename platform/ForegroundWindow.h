#pragma once

#include <cstdint>

namespace platform {

// The desktop's foreground window (the X root window's _NET_ACTIVE_WINDOW), as a native
// window id; 0 when there is none or no X display to ask.
uint64_t ForegroundWindowId();

} // namespace platform
