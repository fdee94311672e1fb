/*
 * Returns the foreground window's handle as a number, or 0 when there is none.
 */
#include "platform/ForegroundWindow.h"

#include <windows.h>

namespace platform {

uint64_t ForegroundWindowId()
{
    return reinterpret_cast<uintptr_t>(GetForegroundWindow());
}

} // namespace platform
