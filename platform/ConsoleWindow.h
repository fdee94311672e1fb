#pragma once

#include <cstdint>

namespace platform {

// The core host's console as the program sees it: the id the core host reports for it,
// and, where the system gives a console a window of its own (Windows), that window shown
// and hidden. A terminal has no window: there the id is the core host's process id and
// the program shows the console's text in a window of its own.

// In the core host, once its console is open: the id to report for it.
uint64_t OwnConsoleWindowId();
// Whether a reported id is a window of the system to show and hide.
bool ConsoleHasOwnWindow();
bool IsConsoleWindowVisible(uint64_t window);
// Shown and brought to the foreground.
void ShowConsoleWindow(uint64_t window);
void HideConsoleWindow(uint64_t window);

} // namespace platform
