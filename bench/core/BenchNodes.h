#pragma once

#include <cstddef>
#include <vector>

#include "service/records/ServiceNode.h"

// A node list of the service's usual mix: Shadowsocks, VMess over WebSocket and over TCP,
// VLESS and Trojan in turn, with CJK names and a few texts that need escaping.
std::vector<records::ServiceNode> BenchNodes(size_t count);
