#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace service {

// One endpoint of the subscription service.
struct HostRecord final {
    int32_t id = 0;
    std::u16string label;
    std::string host;     // a host name or IPv4 address, optionally ":" and a port
    bool secure = false;  // reached over HTTPS
};

// The seven built-in endpoints, by id.
std::vector<HostRecord> BuiltInHosts();

// The endpoints in the order they are probed: the two plain-HTTP ones with explicit ports
// first (6, 5), then the others by id. VELMOR_SERVICE_HOSTS (comma-separated
// "host[:port]", each optionally prefixed "https://" or "http://") replaces the list for a
// deployment or a test.
std::vector<HostRecord> ProbeOrder();

// Reads a VELMOR_SERVICE_HOSTS value; entries that are not a plain host[:port] are left
// out, so a stray path or space can never reach a URL.
std::vector<HostRecord> ParseHostList(const std::string& text);

} // namespace service
