#pragma once

#include <string>

namespace velmor::standin {

// What a current core of the family answers for a file outside the folders it may read.
inline constexpr const char* kNotSafePath = "path is not subpath of home directory or SAFE_PATHS";

// Whether the core may read this file: it lies below the home directory or below a folder
// named in the environment's SAFE_PATHS (a ':'-separated list; empty and relative entries
// count for nothing). A relative path is taken below the home directory. The test is on
// the written path, without following links, as the family does it.
bool IsSafePath(const std::string& home, const std::string& path);

// The path as the core would read it: absolute, below the home directory when relative.
std::string ResolveBelowHome(const std::string& home, const std::string& path);

} // namespace velmor::standin
