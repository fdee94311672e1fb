#pragma once

#include <string_view>

namespace platform {

// True while a debugger (any tracer) is attached to the process.
bool IsDebuggerAttached();

// The debugger's output channel: standard error, and only while a debugger is attached;
// otherwise the text goes nowhere.
void DebugOutput(std::string_view text);

// Writes text to standard output in green when it is a terminal (plain otherwise).
void PrintGreenToConsole(std::string_view text);

} // namespace platform
