#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// "host:port" with a port of 1 to 65535, split; an IPv6 host may stand in brackets.
bool SplitProxyServer(std::string_view server, std::string& host, int32_t& port);

} // namespace platform
