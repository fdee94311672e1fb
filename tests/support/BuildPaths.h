#pragma once

#include <string>

namespace velmor::test {

// The build's bin folder, where the programs the tests start are built.
std::string BinDir();
// Path of a program built into the build's bin folder.
std::string BinPath(const std::string& name);
// Path of a file of the source tree, given relative to its top.
std::string SourcePath(const std::string& relative);

} // namespace velmor::test
