#pragma once

#include <string>

namespace velmor::standin {

// ASCII lower case; configuration words of the family are ASCII.
std::string Lower(std::string text);
// Without blanks, tabs and line ends at either end.
std::string Trim(const std::string& text);
// An IPv4 or IPv6 address written out (no brackets).
bool IsIpLiteral(const std::string& text);

} // namespace velmor::standin
