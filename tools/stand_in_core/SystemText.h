#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A core of the family keeps paths, its command line and its environment as UTF-8 text and,
// on Windows, takes them from the system as UTF-16 and names files in UTF-16 (any name
// Windows allows works). The same here: main's narrow arguments and the C runtime's narrow
// environment, which pass through the system's code page on Windows, are never used there.
namespace velmor::standin {

// The arguments after the program's name.
std::vector<std::string> ProgramArguments(int argc, char** argv);
// A variable of the environment; nothing when it is not set.
std::optional<std::string> EnvironmentValue(const char* name);

// A file-system path from UTF-8 text, and back.
std::filesystem::path PathFromUtf8(const std::string& text);
std::string Utf8FromPath(const std::filesystem::path& path);

} // namespace velmor::standin
