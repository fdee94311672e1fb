/*
 * Splits a proxy setting into host and port at the last colon, so a bracketed IPv6 host keeps its
 * own colons.
 */
#include "ProxyServer.h"

#include <charconv>

namespace platform {

bool SplitProxyServer(std::string_view server, std::string& host, int32_t& port)
{
    size_t colon = server.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    std::string_view digits = server.substr(colon + 1);
    int value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Refuses "host:", a port with trailing text such as "80x", and ports outside 1 to 65535. Host
    // and port are written only on success.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value < 1 || value > 65535)
        return false;
    std::string_view name = server.substr(0, colon);
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (name.empty())
        return false;
    host = std::string(name);
    port = value;
    return true;
}

} // namespace platform
