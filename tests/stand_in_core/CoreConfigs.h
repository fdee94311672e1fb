#pragma once

#include <string>

namespace velmor::test {

// Configuration bodies (everything after the listener and controller keys) for the
// stand-in core's tests.

// A full configuration shaped like the program's: DNS, four entries (ss, trojan, vmess over
// ws, vless with REALITY), the group "Proxy", five HTTP rule providers and the smart rules.
// The first entry is named "香港 01", the others "trojan-1", "vmess-1", "vless-1".
std::string ProgramFullBody(bool tun);

// Turns line ends into CR LF and drops the last one, as the program writes its files.
std::string AsWrittenByProgram(const std::string& yaml);

} // namespace velmor::test
