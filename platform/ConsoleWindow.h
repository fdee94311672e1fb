#pragma once

#include <cstdint>
#include <string_view>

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

// In the core host, once its core has ended, where the console has a window of its own:
// the text written into the console, and a key pressed there from then on awaited. Elsewhere nothing is
// written, there is nothing to wait on (-1) and no key is seen: the program's window shows
// the channel's text and sends its keys through the channel.
void WriteToOwnConsole(std::string_view text);
int OwnConsoleKeyInput();
// Whether a key went down in the console since the last look; what was typed is taken.
bool TakeOwnConsoleKeyPress();

} // namespace platform
