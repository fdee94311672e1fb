#pragma once

#include <string>
#include <vector>

namespace velmor::test {

// The hosts the program never sends through the desktop's proxy, as the tests expect them.
// Written out here from the description of the system proxy (its fixed bypass list), not
// taken from the program, less "172.32.*": 172.32 on is public address space, which the
// program sends through the proxy like any other. Each form the tests compare with:

// The list as WinINet keeps it: "localhost;127.*;10.*;172.16.*;…;172.31.*;192.168.*".
std::string ExpectedBypassList();
// The same hosts in the desktop's notation of ranges: "localhost", "127.0.0.0/8", … .
std::vector<std::string> ExpectedIgnoreHosts();
// Those joined by separator.
std::string ExpectedIgnoreHosts(const std::string& separator);

} // namespace velmor::test
