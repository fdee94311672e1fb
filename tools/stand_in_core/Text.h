#pragma once

#include <string>

namespace velmor::standin {

// ASCII lower case; configuration words of the family are ASCII.
std::string Lower(std::string text);
// Without blanks, tabs and line ends at either end.
std::string Trim(const std::string& text);
// An IPv4 or IPv6 address written out (no brackets).
bool IsIpLiteral(const std::string& text);
// What the family's YAML reader refuses in a stream before it parses anything: bytes that
// are not UTF-8, and characters outside YAML's printable set written raw (control
// characters, DEL, most of C1, U+FFFE, U+FFFF). Empty when there is none; else the reason,
// with the line it is on.
std::string UnacceptableCharacter(const std::string& text);

} // namespace velmor::standin
